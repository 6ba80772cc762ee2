// Buffered non-blocking TCP connections of the emulated services.
#include "Connection.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Log.h"
#include "kx_net.h"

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

// Reads what the socket holds (up to the budget). A read that returns less than it asked
// for has emptied the socket, so the loop ends there rather than ask again only to hear
// EAGAIN: the event loop reports the next bytes. False when the connection closed.
bool Connection::readAvailable() {
    char chunk[16384];
    size_t total = 0;
    bool drained = false;
    while (!drained && total < readBudget && fd_ >= 0 && pendingOutput() < outputHighWater &&
           !readingStopped_) {
        size_t wanted = readLimit(sizeof chunk);
        ssize_t n = ::read(fd_, chunk, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            close(n == 0 ? "closed by client" : "reset by client");
            return false;
        }
        drained = (size_t)n < wanted;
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

// taken more bytes were accepted to send, of which pending wait in the queue: sends what
// the socket takes, and cuts where the fault says.
void Connection::queued(size_t taken, size_t pending) {
    pendingOutput_ += pending;
    queuedCount_ += taken;
    writePending();
    if (outputCut_.armed && queuedCount_ >= outputCut_.at && fd_ >= 0)
        cutOutput();
}

void Connection::send(const std::string &bytes) { send(bytes.data(), bytes.size()); }

void Connection::send(const char *bytes, size_t size) {
    if (sendingStopped_)
        return;
    size_t taken = queueRoom(size);
    // With nothing queued before them the bytes need no copy: the socket takes what it can.
    size_t written = pendingOutput_ == 0 ? writeSome(bytes, taken) : 0;
    if (taken > written) {
        if (output_.empty() || output_.back().block)
            output_.emplace_back();
        OutputPiece &piece = output_.back();
        piece.copy.append(bytes + written, taken - written);
        piece.end = piece.copy.size();
    }
    queued(taken, taken - written);
}

void Connection::send(std::shared_ptr<const std::string> block) {
    if (sendingStopped_)
        return;
    size_t taken = queueRoom(block->size());
    size_t written = pendingOutput_ == 0 ? writeSome(block->data(), taken) : 0;
    if (taken > written) {
        OutputPiece piece;
        piece.block = std::move(block);
        piece.start = written;
        piece.end = taken;
        output_.push_back(std::move(piece));
    }
    queued(taken, taken - written);
}

// Writes as much of data as the socket takes now; the count written. A failed write
// closes the connection.
size_t Connection::writeSome(const char *data, size_t size) {
    size_t written = 0;
    while (written < size && fd_ >= 0) {
        ssize_t n = ::send(fd_, data + written, size - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            close("reset by client");
            break;
        }
        written += (size_t)n;
    }
    return written;
}

void Connection::writePending() {
    while (pendingOutput_ > 0 && fd_ >= 0) {
        OutputPiece &piece = output_.front();
        size_t n = writeSome(piece.data(), piece.size());
        piece.start += n;
        pendingOutput_ -= n;
        if (piece.size() > 0)
            break;  // the socket takes no more for now
        output_.pop_front();
    }
    if (fd_ < 0)
        return;
    if (!output_.empty() && !output_.front().block) {
        OutputPiece &piece = output_.front();
        dropUsed(piece.copy, piece.start);
        piece.end = piece.copy.size();
    }
    if (pendingOutput_ == 0 && halfClosePending_) {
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

void Connection::sendWithoutDelay() {
    if (fd_ >= 0)
        kx_sendWithoutDelay(fd_);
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
