// The simulator's one event loop: epoll over every socket of every emulated switch, timers
// for delayed work (reboot downtime, scripted events), deferred calls that run after the
// current round of events (safe destruction of connections), and an orderly stop on
// SIGINT or SIGTERM through a signalfd. Single-threaded: every callback runs on the loop.
#ifndef SWSIM_EVENTLOOP_H
#define SWSIM_EVENTLOOP_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace swsim {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(uint32_t events)>;  // epoll event bits
    using Task = std::function<void()>;
    using TimerId = uint64_t;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    // Creates the epoll instance and blocks SIGINT/SIGTERM into a signalfd. False, with a
    // message in *error, when the system refuses.
    bool open(std::string *error);

    // Watch fd for the given epoll events. A handler removed or replaced while events of
    // the same round are pending is never called for them.
    bool watch(int fd, uint32_t events, Handler handler);
    void modify(int fd, uint32_t events);
    void unwatch(int fd);

    TimerId after(std::chrono::milliseconds delay, Task task);
    void cancel(TimerId id);

    // Runs task once the current round of events is over.
    void defer(Task task);

    // Runs until stop() or a stop signal; returns the signal that ended it, or 0.
    int run();
    void stop() { stopping_ = true; }

private:
    struct Watch {
        uint32_t generation;
        Handler handler;
    };
    using TimerKey = std::pair<Clock::time_point, TimerId>;

    int waitTimeoutMs() const;
    void dispatch(uint64_t data, uint32_t events);
    void runDueTimers();
    void runDeferred();
    bool readSignal();

    int epollFd_ = -1;
    int signalFd_ = -1;
    int stopSignal_ = 0;
    bool stopping_ = false;
    uint32_t nextGeneration_ = 1;
    std::unordered_map<int, Watch> watches_;
    std::map<TimerKey, Task> timers_;
    std::unordered_map<TimerId, Clock::time_point> timerDue_;
    TimerId nextTimer_ = 1;
    std::vector<Task> deferred_;
};

}  // namespace swsim

#endif
