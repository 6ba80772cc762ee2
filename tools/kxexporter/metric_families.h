// Every metric family the exporter writes: its name, type and HELP text, kept in one table.
#ifndef KXEXPORTER_METRIC_FAMILIES_H
#define KXEXPORTER_METRIC_FAMILIES_H

#include "text_format.h"

enum class Metric {
    // A probe of one switch (/probe).
    up,
    probeDuration,
    uptime,
    versionInfo,
    ethernetAddressInfo,
    activeEthernetPort,
    extendedValue,
    portPacketsGood,
    portPacketsBad,
    jwPortPacketsGood,
    jwPortPacketsBad,
    // The exporter itself (/metrics).
    buildInfo,
    probesTotal,
    discoveredSwitches,
    lastDiscoveryTimestamp,
    notificationsTotal,
};

const MetricFamily &metric(Metric which);

#endif
