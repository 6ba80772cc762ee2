// Runs one task per switch on a few threads at once, for the exporter's background work
// on every discovered switch (Ethernet address look-ups, notification registrations), so
// that switches that do not answer cost their time-out side by side rather than in a row.
#ifndef KXEXPORTER_FAN_OUT_H
#define KXEXPORTER_FAN_OUT_H

#include <functional>
#include <vector>

// Calls task(address) for every address, on at most threads threads; returns when every
// call has returned.
void forEachSwitch(const std::vector<int> &addresses, int threads,
                   const std::function<void(int address)> &task);

#endif
