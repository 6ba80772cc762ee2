// The /metrics answer, the exporter's own metrics: its build, its probes by result, the
// latest rollcall and, with --notify, the notifications received.
#ifndef KXEXPORTER_EXPORTER_METRICS_H
#define KXEXPORTER_EXPORTER_METRICS_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "notification_receiver.h"
#include "switch_book.h"

// How a /probe request ended, for kx_exporter_probes_total.
enum class ProbeOutcome { success, failure, invalid, denied, busy };

class ProbeCounts {
public:
    void count(ProbeOutcome outcome) { counts_[(int)outcome]++; }
    uint64_t of(ProbeOutcome outcome) const { return counts_[(int)outcome]; }

private:
    std::atomic<uint64_t> counts_[5] = {};
};

extern const char *const exporterVersion;

// notifications is null without --notify.
std::string exporterMetrics(const ProbeCounts &probes, const Rollcall &rollcall,
                            const NotificationReceiver *notifications);

#endif
