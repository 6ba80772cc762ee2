// A probe's result as the /probe answer: kx_up and kx_probe_duration_seconds always, the
// switch's other families only when it answered every request.
#ifndef KXEXPORTER_PROBE_METRICS_H
#define KXEXPORTER_PROBE_METRICS_H

#include <string>

#include "probe.h"

std::string probeMetrics(const ProbeResult &result);

#endif
