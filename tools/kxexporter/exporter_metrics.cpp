// The exporter's own metrics.
#include "exporter_metrics.h"

#include "metric_families.h"
#include "web_text.h"

const char *const exporterVersion = KX_EXPORTER_VERSION;

namespace {

// Pairs each outcome with its result label. exporterMetrics() walks this table, so an outcome
// added to the enum appears in the output only once it has a row here.
const struct {
    ProbeOutcome outcome;
    const char *label;
} outcomes[] = {
    {ProbeOutcome::success, "success"}, {ProbeOutcome::failure, "failure"},
    {ProbeOutcome::invalid, "invalid"}, {ProbeOutcome::denied, "denied"},
    {ProbeOutcome::busy, "busy"},
};

// Writes one sample per entry of counts(), labelled by sender and type; with no entries the family
// has no samples.
void writeNotifications(const NotificationReceiver &notifications, TextWriter &out) {
    out.family(metric(Metric::notificationsTotal));
    for (const NotificationCount &c : notifications.counts())
        out.sample({{"switch", addressText(c.sender)}, {"type", c.type}}, c.count);
}

}  // namespace

std::string exporterMetrics(const ProbeCounts &probes, const Rollcall &rollcall,
                            const NotificationReceiver *notifications) {
    TextWriter out;
    out.family(metric(Metric::buildInfo));
    out.sample({{"version", exporterVersion}}, 1);
    out.family(metric(Metric::probesTotal));
    // Outcomes that have not occurred are written too, with the value 0, so each result has a
    // series from the first scrape.
    for (const auto &o : outcomes)
        out.sample({{"result", o.label}}, probes.of(o.outcome));
    out.family(metric(Metric::discoveredSwitches));
    out.sample({}, (int64_t)rollcall.addresses.size());
    out.family(metric(Metric::lastDiscoveryTimestamp));
    // Stays 0 until a rollcall is done.
    out.sample({}, rollcall.done ? epochSeconds(rollcall.when) : 0.0);
    // Without a receiver the whole family is left out, rather than shown as zero.
    if (notifications != nullptr)
        writeNotifications(*notifications, out);
    return out.text();
}
