// What a /probe request asks for, read strictly from its query and its scrape time-out
// header: the switch (target, resolved and checked against --targets.allow), the module
// and how long the probe may take. Anything wrong is refused with a status and a one-line
// reason.
#ifndef KXEXPORTER_PROBE_REQUEST_H
#define KXEXPORTER_PROBE_REQUEST_H

#include <map>
#include <string>

#include "settings.h"

enum class Module { kx, jw };

struct ProbeRequest {
    std::string target;   // as given
    int address = 0;      // the switch, network byte order
    Module module = Module::kx;
    int timeoutMs = 0;    // the whole probe's deadline
};

struct Refusal {
    int status = 0;      // 400 or 403
    std::string reason;  // one line, no newline
};

// The probe's time-out: the --probe.timeout setting, lowered by the scrape's own
// time-out less half a second (or half of it, when that is shorter). timeoutHeader is
// the X-Prometheus-Scrape-Timeout-Seconds value, or null when the request has none.
// False for a header that is no number of seconds.
bool probeTimeout(const Settings &settings, const char *timeoutHeader, int *timeoutMs);

// Reads params (the query: target=HOST and optionally module=kx|jw, nothing else).
bool readProbeRequest(const std::multimap<std::string, std::string> &params,
                      const char *timeoutHeader, const Settings &settings,
                      ProbeRequest *request, Refusal *refusal);

#endif
