// Buffered non-blocking TCP connections of the emulated services.
#include "Connection.h"

#include <algorithm>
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
    if (inputCut_.armed && inputCut_.at == 0)
        cutInput();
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
    if (fd_ >= 0 && readingStopped_ && (events & (EPOLLHUP | EPOLLERR)))
        close("closed by client");
    else if (fd_ >= 0 && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        readAvailable();
}

// Reads what the socket holds (up to the budget). False when the connection closed.
bool Connection::readAvailable() {
    char chunk[16384];
    size_t total = 0;
    while (total < readBudget && fd_ >= 0 && pendingOutput() < outputHighWater &&
           !readingStopped_) {
        ssize_t n = ::read(fd_, chunk, readLimit(sizeof chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0) {
            close(n == 0 ? "closed by client" : "reset by client");
            return false;
        }
        total += (size_t)n;
        receivedCount_ += (size_t)n;
        record(chunk, (size_t)n);
        if (!discarding_) {
            input_.append(chunk, (size_t)n);
            received();
        }
        if (inputCut_.armed && receivedCount_ >= inputCut_.at && fd_ >= 0)
            cutInput();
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

// The bytes of a buffer before start are used up (consumed input, sent output). They are
// skipped by moving start and dropped only once they are all of the buffer or most of a
// large one, so a large buffer is not copied again for every read or write.
static void dropUsed(std::string &buffer, size_t &start) {
    if (start == buffer.size()) {
        buffer.clear();
        start = 0;
    } else if (start > 65536 && start > buffer.size() / 2) {
        buffer.erase(0, start);
        start = 0;
    }
}

void Connection::consume(size_t count) {
    inputStart_ += count;
    dropUsed(input_, inputStart_);
}

// How many of the wanted bytes may still be queued before the output cut.
size_t Connection::queueRoom(size_t wanted) {
    return outputCut_.armed ? std::min(wanted, outputCut_.at - queuedCount_) : wanted;
}

// count more bytes are queued: sends what the socket takes, and cuts where the fault says.
void Connection::queued(size_t count) {
    pendingOutput_ += count;
    queuedCount_ += count;
    writePending();
    if (outputCut_.armed && queuedCount_ >= outputCut_.at && fd_ >= 0)
        cutOutput();
}

void Connection::send(const std::string &bytes) {
    if (sendingStopped_)
        return;
    size_t taken = queueRoom(bytes.size());
    if (taken > 0) {
        if (output_.empty() || output_.back().block)
            output_.emplace_back();
        OutputPiece &piece = output_.back();
        piece.copy.append(bytes, 0, taken);
        piece.end = piece.copy.size();
    }
    queued(taken);
}

void Connection::send(std::shared_ptr<const std::string> block) {
    if (sendingStopped_)
        return;
    size_t taken = queueRoom(block->size());
    if (taken > 0) {
        OutputPiece piece;
        piece.block = std::move(block);
        piece.end = taken;
        output_.push_back(std::move(piece));
    }
    queued(taken);
}

void Connection::writePending() {
    while (pendingOutput_ > 0 && fd_ >= 0) {
        OutputPiece &piece = output_.front();
        ssize_t n = ::send(fd_, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            close("reset by client");
            return;
        }
        piece.start += (size_t)n;
        pendingOutput_ -= (size_t)n;
        if (piece.size() == 0)
            output_.pop_front();
    }
    if (!output_.empty() && !output_.front().block) {
        OutputPiece &piece = output_.front();
        dropUsed(piece.copy, piece.start);
        piece.end = piece.copy.size();
    }
    if (fd_ >= 0 && pendingOutput_ == 0 && halfClosePending_) {
        halfClosePending_ = false;
        shutdown(fd_, SHUT_WR);
    }
    updateInterest();
}

void Connection::updateInterest() {
    if (fd_ < 0)
        return;
    uint32_t wanted = 0;
    if (pendingOutput() < outputHighWater && !readingStopped_)
        wanted |= EPOLLIN;
    if (pendingOutput() > 0)
        wanted |= EPOLLOUT;
    if (wanted != interest_) {
        interest_ = wanted;
        loop_.modify(fd_, interest_);
    }
}

void Connection::halfClose() {
    if (!staysOpen_)
        halfClosePending_ = true;
    discardInput();
    writePending();
}

// ---- Byte-count faults --------------------------------------------------------------

void Connection::cutAt(const Fault *fault) {
    if (fault == nullptr || !fault->cutsBytes())
        return;
    bool received = fault->kind == FaultKind::closeAfterReceived ||
                    fault->kind == FaultKind::stallAfterReceived;
    Cut &cut = received ? inputCut_ : outputCut_;
    cut.armed = true;
    cut.at = (size_t)std::max(fault->argument, 0);
    cut.stall = fault->kind == FaultKind::stallAfterReceived ||
                fault->kind == FaultKind::stallAfterSent;
    cut.text = fault->text();
    if (!received && queuedCount_ >= cut.at)
        cutOutput();
}

// How much one read may take so that the protocol sees no byte past the input cut.
size_t Connection::readLimit(size_t wanted) {
    if (!inputCut_.armed)
        return wanted;
    return std::min(wanted, inputCut_.at - std::min(inputCut_.at, receivedCount_));
}

void Connection::cutInput() {
    inputCut_.armed = false;
    Log::event("%s fault %s: %zu bytes received, %s", label_.c_str(), inputCut_.text.c_str(),
               receivedCount_, inputCut_.stall ? "reading no more" : "closing");
    if (!inputCut_.stall) {
        halfClose();
        return;
    }
    readingStopped_ = true;
    staysOpen_ = true;
    updateInterest();
}

void Connection::cutOutput() {
    outputCut_.armed = false;
    sendingStopped_ = true;
    Log::event("%s fault %s: %zu bytes sent, %s", label_.c_str(), outputCut_.text.c_str(),
               queuedCount_, outputCut_.stall ? "sending no more" : "closing");
    if (outputCut_.stall)
        staysOpen_ = true;
    halfClose();
}

void Connection::discardInput() {
    discarding_ = true;
    input_.clear();
    inputStart_ = 0;
}

}  // namespace swsim
