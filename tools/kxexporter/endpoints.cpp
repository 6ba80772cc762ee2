// The exporter's endpoints.
#include "endpoints.h"

#include <algorithm>

#include "probe.h"
#include "probe_metrics.h"
#include "service_discovery.h"
#include "status_page.h"
#include "text_format.h"

namespace {

const char *const reasonType = "text/plain; charset=utf-8";

Answer refused(int status, const std::string &reason) {
    return {status, reasonType, reason + "\n"};
}

}  // namespace

// Checks the request, takes a place at the gate, probes with the time that is left, then records
// and counts. Every way out counts exactly one outcome.
Answer probeEndpoint(Exporter &exporter, const std::multimap<std::string, std::string> &params,
                     const char *timeoutHeader) {
    // Taken before anything else, so that reading the request and waiting for a place both use up
    // the request's own time-out.
    auto started = std::chrono::steady_clock::now();
    ProbeRequest request;
    Refusal refusal;
    if (!readProbeRequest(params, timeoutHeader, exporter.settings, &request, &refusal)) {
        // Status 403 counts as denied; any other refusal counts as invalid.
        exporter.probes.count(refusal.status == 403 ? ProbeOutcome::denied : ProbeOutcome::invalid);
        return refused(refusal.status, refusal.reason);
    }
    auto deadline = started + std::chrono::milliseconds(request.timeoutMs);
    // Stays in scope until the function returns, so the place covers the whole probe.
    ProbePlace place(exporter.gate, deadline);
    if (!place.held()) {
        exporter.probes.count(ProbeOutcome::busy);
        return refused(503, "too many probes at once (--probe.concurrency); try again");
    }
    // With a time-out of 10000 ms and 2500 spent waiting, the probe gets 7500. The wait may use up
    // everything, so the call below passes at least 1 ms, never zero or a negative time.
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now()).count();
    ProbeResult result = probeSwitch(request.address, request.module, std::max(left, 1));
    exporter.book.recordProbe(request.address, result, WallClock::now());
    exporter.probes.count(result.up ? ProbeOutcome::success : ProbeOutcome::failure);
    // A switch that fails its probe still gets status 200; the failure is told by the metrics in
    // the body and by the outcome counted above.
    return {200, textFormatContentType, probeMetrics(result)};
}

Answer serviceDiscoveryEndpoint(Exporter &exporter) {
    return {200, serviceDiscoveryContentType,
            serviceDiscoveryJson(exporter.book.snapshot())};
}

// The notifications pointer is passed on as it is; exporterMetrics() accepts null.
Answer metricsEndpoint(Exporter &exporter) {
    return {200, textFormatContentType,
            exporterMetrics(exporter.probes, exporter.book.rollcall(), exporter.notifications)};
}

Answer statusPageEndpoint(Exporter &exporter) {
    return {200, statusPageContentType,
            statusPage(exporter.book.snapshot(), WallClock::now())};
}
