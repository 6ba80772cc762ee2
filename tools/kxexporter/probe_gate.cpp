// Places for probes.
#include "probe_gate.h"

bool ProbeGate::enter(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested again after every wake-up, and a place already free is taken even
    // when the deadline has passed.
    if (!freed_.wait_until(lock, deadline, [this] { return free_ > 0; }))
        return false;
    free_--;
    return true;
}

void ProbeGate::leave() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_++;
    }
    freed_.notify_one();
}
