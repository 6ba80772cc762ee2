// What the command line sets (see flags.h for the flags and their defaults).
#ifndef KXEXPORTER_SETTINGS_H
#define KXEXPORTER_SETTINGS_H

#include <cstdint>
#include <string>

#include "address_ranges.h"

struct Settings {
    enum class Action { serve, help, version };
    Action action = Action::serve;

    std::string listenHost;  // empty: every local address
    int listenPort = 0;
    double probeTimeoutSeconds = 0;
    int probeConcurrency = 0;
    double discoveryIntervalSeconds = 0;
    bool notify = false;
    uint32_t notifyTypes[2] = {0, 0};  // masks of trap types 1-32 and 33-64
    AddressRanges allowedTargets;
};

#endif
