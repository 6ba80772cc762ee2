// kxexporter: the switches in Prometheus. Serves /probe (one switch per scrape), /sd
// (the switches a background rollcall found), /metrics (the exporter itself) and a status
// page; with --notify it also receives the switches' notifications. SIGTERM or SIGINT ends
// it: the server stops taking requests, the notification registrations are withdrawn.
#include <signal.h>

#include <cstdio>
#include <memory>

#include "discovery.h"
#include "kx_settings.h"
#include "endpoints.h"
#include "exporter_metrics.h"
#include "flags.h"
#include "library_reports.h"
#include "log.h"
#include "notification_receiver.h"
#include "web_server.h"

namespace {

// Threads of the HTTP server beyond the probes' places: /metrics, /sd and the status page
// stay served while every place is taken, and probes wait for a place in a thread.
int serverThreads(const Settings &settings) { return 2 * settings.probeConcurrency + 8; }

// Every thread started from here on inherits the mask, so the signals wait for sigwait.
sigset_t blockStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a client that goes away fails a write, not the exporter
    return stop;
}

// The test port's key and time-out from the environment, read once at start so that a
// wrong one stops the exporter instead of failing every probe.
bool testPortSettingsUsable() {
    int timeoutMs;
    bool usable = kx_keyValue(kx_testKey) != nullptr && kx_timeoutSetting(kx_testTimeout, &timeoutMs);
    std::string reports = joinedReports(takeReports());
    if (!reports.empty())
        logLine(reports);
    return usable;
}

int readCommandLine(int argc, char **argv, Settings *settings) {
    std::string error;
    if (!parseFlags(argc, argv, settings, &error)) {
        fprintf(stderr, "kxexporter: %s\n%s", error.c_str(), helpText().c_str());
        return 1;
    }
    if (settings->action == Settings::Action::help)
        fputs(helpText().c_str(), stdout);
    if (settings->action == Settings::Action::version)
        printf("kxexporter version %s\n", exporterVersion);
    return 0;
}

int serve(const Settings &settings) {
    sigset_t stopSignals = blockStopSignals();
    installReportCollector();
    if (!testPortSettingsUsable())
        return 1;
    int probeTimeoutMs = (int)(settings.probeTimeoutSeconds * 1000);

    std::unique_ptr<NotificationReceiver> notifications;
    std::string error;
    if (settings.notify) {
        notifications.reset(new NotificationReceiver(settings.notifyTypes[0], settings.notifyTypes[1]));
        if (!notifications->open(&error)) {
            logLine("--notify: " + error);
            return 1;
        }
    }
    auto book = std::make_shared<SwitchBook>();
    ProbeCounts probes;
    ProbeGate gate(settings.probeConcurrency);
    Exporter exporter{settings, *book, probes, gate, notifications.get()};
    WebServer web(exporter, serverThreads(settings));
    if (!web.bind(settings.listenHost, settings.listenPort, &error)) {
        logLine(error);
        return 1;
    }
    DiscoverySettings discovering{settings.discoveryIntervalSeconds, probeTimeoutMs,
                                  settings.probeConcurrency};
    Discovery discovery(book, discovering, [&](const std::vector<int> &switches) {
        if (notifications)
            notifications->registerWith(switches, probeTimeoutMs, settings.probeConcurrency);
    });

    if (notifications)
        notifications->start();
    discovery.start();
    web.start();
    logLine("version " + std::string(exporterVersion) + ", listening on " + settings.listenHost +
            ":" + std::to_string(web.port()));

    int signal = 0;
    sigwait(&stopSignals, &signal);
    logLine(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    web.stop();
    discovery.stop();
    if (notifications) {
        notifications->withdraw(probeTimeoutMs, settings.probeConcurrency);
        notifications->stop();
    }
    logLine("stopped");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Settings settings;
    if (readCommandLine(argc, argv, &settings) != 0)
        return 1;
    if (settings.action != Settings::Action::serve)
        return 0;
    return serve(settings);
}
