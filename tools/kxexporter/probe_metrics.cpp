// Writing a probe's result.
#include "probe_metrics.h"

#include "metric_families.h"

namespace {

// Called only for a probe that is up, so every value here was answered. Each family is announced
// before its samples.
void writeKx(const ProbeResult &r, TextWriter &out) {
    out.family(metric(Metric::uptime));
    out.sample({}, r.uptime);
    out.family(metric(Metric::versionInfo));
    // The texts travel as labels and the value is a constant 1; a card type or date not found in
    // the version is an empty label.
    out.sample({{"version", r.version}, {"type", r.cardType}, {"compiled", r.compiled}}, 1);
    out.family(metric(Metric::ethernetAddressInfo));
    out.sample({{"address", r.ethernetAddress}}, 1);
    out.family(metric(Metric::activeEthernetPort));
    out.sample({}, r.activePort);
    // Without values the family is not announced either, so no heading stands without samples.
    if (!r.extendedValues.empty())
        out.family(metric(Metric::extendedValue));
    for (size_t i = 0; i < r.extendedValues.size(); i++)
        out.sample({{"index", std::to_string(i)}}, r.extendedValues[i]);
    if (r.ports.empty())
        return;
    out.family(metric(Metric::portPacketsGood));
    for (size_t j = 0; j < r.ports.size(); j++)
        out.sample({{"port", std::to_string(j)}}, r.ports[j].good);
    // A second loop over the ports, because the samples of one family have to stay together in the
    // text format.
    out.family(metric(Metric::portPacketsBad));
    for (size_t j = 0; j < r.ports.size(); j++)
        out.sample({{"port", std::to_string(j)}}, r.ports[j].bad);
}

// Port record j of a jw switch, numbered as swdiag -get-jw-packet-counts prints it.
Labels jwPortLabels(size_t j) {
    // Sixteen records per crossbar, both numbers from 1: record 0 is xbar 1 port 1, record 15 is
    // xbar 1 port 16, record 17 is xbar 2 port 2.
    return {{"xbar", std::to_string(j / 16 + 1)}, {"port", std::to_string(j % 16 + 1)}};
}

// Needs no test for an empty list: a jw probe is up only when it read at least one record.
void writeJw(const ProbeResult &r, TextWriter &out) {
    out.family(metric(Metric::jwPortPacketsGood));
    for (size_t j = 0; j < r.ports.size(); j++)
        out.sample(jwPortLabels(j), r.ports[j].good);
    out.family(metric(Metric::jwPortPacketsBad));
    for (size_t j = 0; j < r.ports.size(); j++)
        out.sample(jwPortLabels(j), r.ports[j].bad);
}

}  // namespace

std::string probeMetrics(const ProbeResult &r) {
    TextWriter out;
    out.family(metric(Metric::up));
    out.sample({}, r.up ? 1 : 0);
    out.family(metric(Metric::probeDuration));
    out.sample({}, r.seconds);
    // A failed probe may hold values read before the failure; testing r.up keeps such a partial
    // set out of the answer.
    if (r.up && r.module == Module::kx)
        writeKx(r, out);
    if (r.up && r.module == Module::jw)
        writeJw(r, out);
    return out.text();
}
