// Writes metrics in the Prometheus text exposition format, version 0.0.4: each family's
// HELP and TYPE lines, then its samples, one per line, as name{label="value",...} value.
// Label values are escaped (backslash, double quote, newline) and made valid UTF-8;
// integer values are written exactly, however large.
//
//   TextWriter out;
//   out.family(metric(Metric::uptime));
//   out.sample({}, 86400);
//   out.family(metric(Metric::portPacketsGood));
//   out.sample({{"port", "0"}}, uint64_t(1) << 40);
//   send(out.text());
#ifndef KXEXPORTER_TEXT_FORMAT_H
#define KXEXPORTER_TEXT_FORMAT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class MetricType { gauge, counter };

struct MetricFamily {
    const char *name;
    MetricType type;
    const char *help;
};

// Label names, then values, in the order they are written.
using Labels = std::vector<std::pair<const char *, std::string>>;

// The content type of what TextWriter writes.
extern const char *const textFormatContentType;

class TextWriter {
public:
    // Starts a family: its HELP and TYPE lines. The samples that follow belong to it.
    void family(const MetricFamily &family);

    void sample(const Labels &labels, uint64_t value);
    void sample(const Labels &labels, int64_t value);
    void sample(const Labels &labels, int value) { sample(labels, (int64_t)value); }
    void sample(const Labels &labels, double value);

    const std::string &text() const { return text_; }

private:
    void startSample(const Labels &labels);

    const MetricFamily *family_ = nullptr;
    std::string text_;
};

// value as it stands in a label: backslash, double quote and newline escaped, and every
// byte that is not part of valid UTF-8 replaced by U+FFFD (Prometheus refuses a scrape
// whose label values are not UTF-8).
std::string escapedLabelValue(const std::string &value);

// A floating-point sample value: the shortest text that reads back as the same number,
// NaN, +Inf or -Inf.
std::string sampleValue(double value);

#endif
