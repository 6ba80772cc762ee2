// A probe: the requests the exporter makes of one switch for one scrape, each a test-port
// request bounded by the probe's deadline, so that a switch that does not answer holds
// its probe no longer than that.
//
//   kx: version text, uptime, Ethernet address, active Ethernet port, extended values,
//       packet counters;
//   jw: the port states' packet counters.
//
// The switch is up when it answered every request; the probe stops at the first request
// that fails and keeps the library's reports of it.
#ifndef KXEXPORTER_PROBE_H
#define KXEXPORTER_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

#include "probe_request.h"

struct PortCounts {
    uint64_t good = 0;
    uint64_t bad = 0;
};

struct ProbeResult {
    Module module = Module::kx;
    bool up = false;
    double seconds = 0;   // how long the probe took
    std::string failure;  // the library's reports of the request that failed

    // kx only.
    std::string version;   // the version text
    std::string cardType;  // read from it; empty when it holds none
    std::string compiled;  // the build date read from it: "Jul 30 2001 14:53:36"
    int uptime = 0;
    std::string ethernetAddress;  // "00:a0:c9:01:02:03"
    int activePort = 0;
    std::vector<int> extendedValues;

    // kx: port j; jw: port record j, which is crossbar j / 16 + 1, port j % 16 + 1.
    std::vector<PortCounts> ports;
};

// The most extended values a probe reads, whatever count a switch states.
const int maxExtendedValues = 256;

ProbeResult probeSwitch(int address, Module module, int timeoutMs);

#endif
