// The Prometheus text exposition format.
#include "text_format.h"

#include <charconv>
#include <cmath>

#include "utf8.h"

// Builds the exposition text in one growing string. family() writes the header lines and remembers
// the family, and each sample() then takes its name from there, so family() has to come first.
// Only the pointer is kept: the MetricFamily must outlive its samples.
const char *const textFormatContentType = "text/plain; version=0.0.4; charset=utf-8";

namespace {

const char *typeName(MetricType type) {
    return type == MetricType::counter ? "counter" : "gauge";
}

// HELP text escapes backslash and newline only.
std::string escapedHelp(const char *help) {
    std::string out;
    for (const char *c = help; *c != 0; c++) {
        if (*c == '\\')
            out += "\\\\";
        else if (*c == '\n')
            out += "\\n";
        else
            out += *c;
    }
    return out;
}

}  // namespace

std::string escapedLabelValue(const std::string &value) {
    std::string out;
    // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so going byte by byte never
    // mistakes one for a character to escape.
    for (char c : validUtf8(value)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string sampleValue(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char text[64];
    // Without a precision to_chars gives the shortest exact text, such as "0.1" for 0.1, whatever
    // the locale. It writes no ending NUL, hence the string is cut at end.ptr.
    std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

void TextWriter::family(const MetricFamily &family) {
    family_ = &family;
    text_ += std::string("# HELP ") + family.name + " " + escapedHelp(family.help) + "\n";
    text_ += std::string("# TYPE ") + family.name + " " + typeName(family.type) + "\n";
}

void TextWriter::startSample(const Labels &labels) {
    text_ += family_->name;
    // Without labels the braces are left out too: "name 5", against "name{port="0"} 5" with one.
    if (!labels.empty()) {
        text_ += '{';
        for (size_t i = 0; i < labels.size(); i++) {
            text_ += i == 0 ? "" : ",";
            text_ += labels[i].first;
            text_ += "=\"" + escapedLabelValue(labels[i].second) + "\"";
        }
        text_ += '}';
    }
    text_ += ' ';
}

void TextWriter::sample(const Labels &labels, uint64_t value) {
    startSample(labels);
    text_ += std::to_string(value) + "\n";
}

void TextWriter::sample(const Labels &labels, int64_t value) {
    startSample(labels);
    text_ += std::to_string(value) + "\n";
}

void TextWriter::sample(const Labels &labels, double value) {
    startSample(labels);
    text_ += sampleValue(value) + "\n";
}
