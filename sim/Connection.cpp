// Buffered non-blocking TCP connections of the emulated services.
#include "Connection.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Log.h"

namespace swsim {

// Past this much unsent output the connection stops reading until the client catches up.
static const size_t outputHighWater = 1 << 20;
// Bytes read for one readiness event, so one busy connection cannot starve the others.
static const size_t readBudget = 256 * 1024;

Connection::Connection(EventLoop &loop, int fd, std::string label, int recordFd)
    : loop_(loop), fd_(fd), label_(std::move(label)), recordFd_(recordFd) {}

Connection::~Connection() {
    if (fd_ >= 0) {
        loop_.unwatch(fd_);
        ::close(fd_);
    }
    if (recordFd_ >= 0)
        ::close(recordFd_);
}

void Connection::start() {
    interest_ = EPOLLIN;
    loop_.watch(fd_, interest_, [this](uint32_t events) { handle(events); });
}

void Connection::close(const char *why) {
    if (fd_ < 0)
        return;
    loop_.unwatch(fd_);
    ::close(fd_);
    fd_ = -1;
    Log::event("%s %s", label_.c_str(), why);
    if (onClosed)
        onClosed(this);
}

void Connection::finishNow() {
    if (fd_ >= 0 && readAvailable())
        close("closed: simulator stopping");
}

void Connection::handle(uint32_t events) {
    if (events & EPOLLOUT)
        writePending();
    if (fd_ >= 0 && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        readAvailable();
}

// Reads what the socket holds (up to the budget). False when the connection closed.
bool Connection::readAvailable() {
    char chunk[16384];
    size_t total = 0;
    while (total < readBudget && fd_ >= 0 && pendingOutput() < outputHighWater) {
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0) {
            close(n == 0 ? "closed by client" : "reset by client");
            return false;
        }
        total += (size_t)n;
        record(chunk, (size_t)n);
        if (discarding_)
            continue;
        input_.append(chunk, (size_t)n);
        received();
    }
    updateInterest();
    return fd_ >= 0;
}

void Connection::record(const char *data, size_t size) {
    if (recordFd_ >= 0 && ::write(recordFd_, data, size) != (ssize_t)size) {
        Log::error("%s: writing the record file failed; recording stops", label_.c_str());
        ::close(recordFd_);
        recordFd_ = -1;
    }
}

void Connection::consume(size_t count) {
    inputStart_ += count;
    if (inputStart_ == input_.size()) {
        input_.clear();
        inputStart_ = 0;
    } else if (inputStart_ > 65536 && inputStart_ > input_.size() / 2) {
        input_.erase(0, inputStart_);
        inputStart_ = 0;
    }
}

void Connection::send(const std::string &bytes) {
    output_ += bytes;
    writePending();
}

// Sent bytes are skipped with outputStart_ and dropped only once they are most of the
// buffer, so a large reply is not copied again for every write.
void Connection::writePending() {
    while (pendingOutput() > 0 && fd_ >= 0) {
        ssize_t n =
            ::send(fd_, output_.data() + outputStart_, pendingOutput(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            close("reset by client");
            return;
        }
        outputStart_ += (size_t)n;
    }
    if (pendingOutput() == 0) {
        output_.clear();
        outputStart_ = 0;
    } else if (outputStart_ > 65536 && outputStart_ > output_.size() / 2) {
        output_.erase(0, outputStart_);
        outputStart_ = 0;
    }
    if (fd_ >= 0 && output_.empty() && halfClosePending_) {
        halfClosePending_ = false;
        shutdown(fd_, SHUT_WR);
    }
    updateInterest();
}

void Connection::updateInterest() {
    if (fd_ < 0)
        return;
    uint32_t wanted = 0;
    if (pendingOutput() < outputHighWater)
        wanted |= EPOLLIN;
    if (pendingOutput() > 0)
        wanted |= EPOLLOUT;
    if (wanted != interest_) {
        interest_ = wanted;
        loop_.modify(fd_, interest_);
    }
}

void Connection::halfClose() {
    halfClosePending_ = true;
    discardInput();
    writePending();
}

void Connection::discardInput() {
    discarding_ = true;
    input_.clear();
    inputStart_ = 0;
}

}  // namespace swsim
