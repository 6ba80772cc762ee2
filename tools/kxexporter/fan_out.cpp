// A few threads over a list of switches.
#include "fan_out.h"

#include <algorithm>
#include <atomic>
#include <thread>

void forEachSwitch(const std::vector<int> &addresses, int threads,
                   const std::function<void(int address)> &task) {
    std::atomic<size_t> next(0);
    // The shared atomic counter hands each index to exactly one worker, and a worker held up by a
    // slow switch doesn't delay the others.
    auto work = [&] {
        for (size_t i = next++; i < addresses.size(); i = next++)
            task(addresses[i]);
    };
    std::vector<std::thread> workers;
    // At least one thread even if threads is 0 or negative, but no more than there are addresses:
    // 8 threads for 3 switches starts 3, and an empty list starts none.
    size_t count = std::min((size_t)std::max(threads, 1), addresses.size());
    for (size_t k = 0; k < count; k++)
        workers.emplace_back(work);
    for (std::thread &worker : workers)
        worker.join();
}
