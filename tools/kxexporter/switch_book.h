// What the exporter knows about the switches, shared by its threads: the latest
// rollcall, each switch's Ethernet address (from a look-up after the rollcall or from a
// probe) and a summary of its latest probe. Only switches of the latest rollcall are
// kept; a new rollcall forgets the others.
#ifndef KXEXPORTER_SWITCH_BOOK_H
#define KXEXPORTER_SWITCH_BOOK_H

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "probe.h"

using WallClock = std::chrono::system_clock;

struct Rollcall {
    bool done = false;             // false until the first rollcall has ended
    WallClock::time_point when;    // when it started
    std::vector<int> addresses;    // in the order the switches answered
};

// What the status page shows of a probe.
struct ProbeSummary {
    WallClock::time_point when;
    bool up = false;
    Module module = Module::kx;
    int uptime = 0;
    std::string version;
    int worstPort = -1;  // the port with the most bad packets; -1 when none has any
    uint64_t worstPortBad = 0;
    std::string failure;
};

ProbeSummary summarize(const ProbeResult &result, WallClock::time_point when);

// One switch of the latest rollcall.
struct SwitchEntry {
    int address = 0;
    std::string ethernetAddress;  // empty while unknown
    bool probed = false;
    ProbeSummary latest;
};

// The latest rollcall and its switches, taken together.
struct BookSnapshot {
    Rollcall rollcall;
    std::vector<SwitchEntry> switches;  // in the order they answered
};

class SwitchBook {
public:
    void recordRollcall(WallClock::time_point when, const std::vector<int> &addresses);
    void recordEthernetAddress(int address, const std::string &text);
    // Kept only for a switch of the latest rollcall.
    void recordProbe(int address, const ProbeResult &result, WallClock::time_point when);

    Rollcall rollcall() const;
    BookSnapshot snapshot() const;
    // Those of them whose Ethernet address is not known yet.
    std::vector<int> withoutEthernetAddress() const;

private:
    mutable std::mutex mutex_;
    Rollcall rollcall_;
    std::set<int> members_;  // the addresses of rollcall_
    std::map<int, std::string> ethernet_;
    std::map<int, ProbeSummary> probes_;
};

#endif
