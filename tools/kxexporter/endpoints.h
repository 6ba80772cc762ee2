// What each path of the exporter answers, apart from HTTP itself (web_server.h):
//
//   /probe?target=HOST[&module=kx|jw]   probe_metrics.h; 400, 403 or 503 with a reason
//   /sd                                 service_discovery.h
//   /metrics                            exporter_metrics.h
//   /                                   status_page.h
#ifndef KXEXPORTER_ENDPOINTS_H
#define KXEXPORTER_ENDPOINTS_H

#include <map>
#include <string>

#include "exporter_metrics.h"
#include "notification_receiver.h"
#include "probe_gate.h"
#include "settings.h"
#include "switch_book.h"

struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
};

// What the endpoints share.
struct Exporter {
    const Settings &settings;
    SwitchBook &book;
    ProbeCounts &probes;
    ProbeGate &gate;
    const NotificationReceiver *notifications;  // null without --notify
};

// params: the query; timeoutHeader: X-Prometheus-Scrape-Timeout-Seconds, null if absent.
Answer probeEndpoint(Exporter &exporter, const std::multimap<std::string, std::string> &params,
                     const char *timeoutHeader);
Answer serviceDiscoveryEndpoint(Exporter &exporter);
Answer metricsEndpoint(Exporter &exporter);
Answer statusPageEndpoint(Exporter &exporter);

#endif
