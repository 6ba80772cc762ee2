// The simulator's event loop: epoll, timers, deferred calls and the stop signals.
#include "EventLoop.h"

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace swsim {

// Runs every callback on one thread: each pass of run() waits in epoll, dispatches the ready
// descriptors, then runs deferred tasks, due timers and whatever those timers deferred. open() has
// to succeed first, since it creates the epoll instance and makes the stop signals readable as a
// descriptor.
EventLoop::EventLoop() = default;

EventLoop::~EventLoop() {
    if (signalFd_ >= 0)
        ::close(signalFd_);
    if (epollFd_ >= 0)
        ::close(epollFd_);
}

bool EventLoop::open(std::string *error) {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) {
        *error = std::string("epoll_create1: ") + strerror(errno);
        return false;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Without blocking, the default action would end the process before the signalfd could deliver
    // the signal.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signalFd_ = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd_ < 0) {
        *error = std::string("signalfd: ") + strerror(errno);
        return false;
    }
    return watch(signalFd_, EPOLLIN, [this](uint32_t) {
        if (readSignal())
            stopping_ = true;
    });
}

bool EventLoop::readSignal() {
    struct signalfd_siginfo info;
    if (::read(signalFd_, &info, sizeof info) != (ssize_t)sizeof info)
        return false;
    stopSignal_ = (int)info.ssi_signo;
    return true;
}

// The epoll data of a watch carries its descriptor and generation, so that an event
// queued for a descriptor that was closed and reused in the same round is dropped.
static uint64_t watchData(int fd, uint32_t generation) {
    return ((uint64_t)generation << 32) | (uint32_t)fd;
}

bool EventLoop::watch(int fd, uint32_t events, Handler handler) {
    // A new generation on each call makes events already fetched for an earlier watch of this
    // descriptor fail the check in dispatch().
    uint32_t generation = nextGeneration_++;
    struct epoll_event event;
    memset(&event, 0, sizeof event);
    event.events = events;
    event.data.u64 = watchData(fd, generation);
    // epoll refuses to add a descriptor twice, so watching one again modifies its entry.
    bool known = watches_.count(fd) != 0;
    if (epoll_ctl(epollFd_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) < 0)
        return false;
    watches_[fd] = Watch{generation, std::move(handler)};
    return true;
}

void EventLoop::modify(int fd, uint32_t events) {
    auto found = watches_.find(fd);
    if (found == watches_.end())
        return;
    struct epoll_event event;
    memset(&event, 0, sizeof event);
    event.events = events;
    // Keeps the generation, so events already fetched in this round still reach the handler.
    event.data.u64 = watchData(fd, found->second.generation);
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &event);
}

void EventLoop::unwatch(int fd) {
    if (watches_.erase(fd) != 0)
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

EventLoop::TimerId EventLoop::after(std::chrono::milliseconds delay, Task task) {
    TimerId id = nextTimer_++;
    Clock::time_point due = Clock::now() + delay;
    // The id in the key keeps timers due at the same instant apart and runs them in the order they
    // were set.
    timers_.emplace(TimerKey(due, id), std::move(task));
    timerDue_[id] = due;
    return id;
}

void EventLoop::cancel(TimerId id) {
    // timerDue_ gives the due time needed to rebuild the map key; an id that has already run or
    // been cancelled is not found and is ignored.
    auto found = timerDue_.find(id);
    if (found == timerDue_.end())
        return;
    timers_.erase(TimerKey(found->second, id));
    timerDue_.erase(found);
}

void EventLoop::defer(Task task) {
    deferred_.push_back(std::move(task));
}

int EventLoop::waitTimeoutMs() const {
    // Deferred tasks are ready now, so epoll must only poll; -1 below waits without limit when no
    // timer is set.
    if (!deferred_.empty())
        return 0;
    if (timers_.empty())
        return -1;
    auto wait = timers_.begin()->first.first - Clock::now();
    // The cast drops the fraction, so 1 is added to avoid waking too early: 2.7 ms left becomes a
    // wait of 3 ms, and a timer 5 ms overdue gives -4, which is raised to 0.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1;
    return ms < 0 ? 0 : (int)ms;
}

void EventLoop::dispatch(uint64_t data, uint32_t events) {
    int fd = (int)(uint32_t)data;
    auto found = watches_.find(fd);
    if (found == watches_.end() || found->second.generation != (uint32_t)(data >> 32))
        return;
    Handler handler = found->second.handler;  // the handler may unwatch itself
    handler(events);
}

void EventLoop::runDueTimers() {
    Clock::time_point now = Clock::now();
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
        auto first = timers_.begin();
        // The task is moved out and its timer removed from both maps before it runs, so it may set
        // or cancel timers itself.
        Task task = std::move(first->second);
        timerDue_.erase(first->first.second);
        timers_.erase(first);
        task();
    }
}

void EventLoop::runDeferred() {
    while (!deferred_.empty()) {
        std::vector<Task> tasks;
        // Swapped out because a task may defer more, and growing the vector would break the
        // iteration; the outer loop runs those additions too.
        tasks.swap(deferred_);
        for (Task &task : tasks)
            task();
    }
}

int EventLoop::run() {
    const int maxEvents = 256;
    struct epoll_event events[maxEvents];
    while (!stopping_) {
        int n = epoll_wait(epollFd_, events, maxEvents, waitTimeoutMs());
        if (n < 0 && errno != EINTR)
            break;
        // After EINTR n is -1, so nothing is dispatched but deferred tasks and timers still get
        // their turn.
        for (int i = 0; i < n && !stopping_; i++)
            dispatch(events[i].data.u64, events[i].events);
        runDeferred();
        runDueTimers();
        runDeferred();
    }
    return stopSignal_;
}

}  // namespace swsim
