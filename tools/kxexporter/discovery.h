// The background rollcall: one at start, then one every --discovery.interval seconds
// (from the start of one to the start of the next), each recorded in the switch book as
// soon as it ends. After each, the Ethernet addresses not yet known are looked up, and
// afterRollcall (the notification registrations) runs with the switches found. Requests
// never wait for any of this.
#ifndef KXEXPORTER_DISCOVERY_H
#define KXEXPORTER_DISCOVERY_H

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "switch_book.h"

struct DiscoverySettings {
    double intervalSeconds = 60;
    int lookupTimeoutMs = 10000;  // each Ethernet address look-up
    int lookupConcurrency = 1;    // look-ups at once
};

class Discovery {
public:
    using AfterRollcall = std::function<void(const std::vector<int> &switches)>;

    Discovery(std::shared_ptr<SwitchBook> book, const DiscoverySettings &settings,
              AfterRollcall afterRollcall);
    ~Discovery();
    Discovery(const Discovery &) = delete;
    Discovery &operator=(const Discovery &) = delete;

    void start();
    // Stops the loop. A rollcall cannot be cut short (it ends some ten seconds after the
    // last answer); a thread inside one is let go to end with the process, and touches
    // nothing but the switch book, which it shares. Whatever else it was doing (look-ups,
    // afterRollcall) is waited for.
    void stop();

    struct State;  // shared with the thread

private:
    std::shared_ptr<State> state_;
};

#endif
