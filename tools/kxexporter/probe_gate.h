// Bounds how many probes run at once (--probe.concurrency). A probe beyond the bound waits
// for a free place, but no longer than its own deadline.
#ifndef KXEXPORTER_PROBE_GATE_H
#define KXEXPORTER_PROBE_GATE_H

#include <chrono>
#include <condition_variable>
#include <mutex>

class ProbeGate {
public:
    explicit ProbeGate(int places) : free_(places) {}

    // Takes a place, waiting for one at most until deadline; false when none came free.
    bool enter(std::chrono::steady_clock::time_point deadline);
    void leave();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int free_;
};

// A place held for one probe, given back when it goes.
class ProbePlace {
public:
    ProbePlace(ProbeGate &gate, std::chrono::steady_clock::time_point deadline)
        : gate_(gate), held_(gate.enter(deadline)) {}
    ~ProbePlace() {
        if (held_)
            gate_.leave();
    }
    ProbePlace(const ProbePlace &) = delete;
    ProbePlace &operator=(const ProbePlace &) = delete;

    bool held() const { return held_; }

private:
    ProbeGate &gate_;
    bool held_;
};

#endif
