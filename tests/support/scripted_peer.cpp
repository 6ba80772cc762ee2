// The scripted peer's thread: accepts connections one after the other and runs their
// scripts, with a time limit on every wait.
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "hex.h"

namespace kxtest {

int ipv4(const char *dotted) { return (int)inet_addr(dotted); }

// ---- Scripts ----------------------------------------------------------------------------

ScriptedPeer::Script &ScriptedPeer::Script::add(Step step) {
    // Steps are only queued here and run later in the peer's thread; returning the script itself
    // lets calls be chained.
    steps.push_back(std::move(step));
    return *this;
}

ScriptedPeer::Script &ScriptedPeer::Script::readBytes(size_t count) {
    return add({READ, count, "", nullptr});
}
ScriptedPeer::Script &ScriptedPeer::Script::readUntilEof() {
    return add({READ_TO_EOF, 0, "", nullptr});
}
ScriptedPeer::Script &ScriptedPeer::Script::write(const std::string &data) {
    return add({WRITE, 0, data, nullptr});
}
ScriptedPeer::Script &ScriptedPeer::Script::halfClose() { return add({HALF_CLOSE, 0, "", nullptr}); }
ScriptedPeer::Script &ScriptedPeer::Script::close() { return add({CLOSE, 0, "", nullptr}); }
ScriptedPeer::Script &ScriptedPeer::Script::stall() { return add({STALL, 0, "", nullptr}); }
ScriptedPeer::Script &ScriptedPeer::Script::acceptNext() {
    return add({ACCEPT_NEXT, 0, "", nullptr});
}
ScriptedPeer::Script &ScriptedPeer::Script::call(std::function<void()> action) {
    return add({CALL, 0, "", std::move(action)});
}

static std::string describe(const ScriptedPeer::Script::Step &step);

// ---- Life cycle -------------------------------------------------------------------------

ScriptedPeer::ScriptedPeer(const char *address, int port, int limitMs)
    : name(std::string(address) + ":" + std::to_string(port)), ipAddress(ipv4(address)),
      port(port), limitMs(limitMs) {}

ScriptedPeer::~ScriptedPeer() {
    // The thread must be joined before its descriptors are closed and its members destroyed; after
    // an earlier finish() this call does nothing.
    finish();
    if (listenFd >= 0)
        ::close(listenFd);
    for (int fd : wake)
        if (fd >= 0)
            ::close(fd);
}

ScriptedPeer::Script &ScriptedPeer::connection() {
    // A deque keeps references to its elements valid when more are added at the end, so a test may
    // hold on to one script while it adds others. The thread reads scripts without the lock, which
    // is why they must be complete before start().
    scripts.emplace_back();
    return scripts.back();
}

void ScriptedPeer::start() {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Lets the next peer bind the same address and port while connections of an earlier one are
    // still in TIME_WAIT.
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons((unsigned short)port);
    local.sin_addr.s_addr = (in_addr_t)ipAddress;
    // Binding and listening happen in the caller's thread, so a client may connect as soon as
    // start() returns, even before the new thread runs. On failure started stays false, finish()
    // has nothing to join, and the destructor closes whatever was opened.
    if (listenFd < 0 || bind(listenFd, (struct sockaddr *)&local, sizeof local) < 0 ||
        listen(listenFd, 16) < 0 || pipe2(wake, O_CLOEXEC) < 0) {
        ADD_FAILURE() << "scripted peer " << name << " cannot listen: " << strerror(errno);
        return;
    }
    started = true;
    thread = std::thread(&ScriptedPeer::serve, this);
}

void ScriptedPeer::finish() {
    if (!started || finished)
        return;
    {
        // A little longer than the thread's own limits, so that a step that waits in vain
        // reports its own time-out.
        std::unique_lock<std::mutex> guard(lock);
        // The condition is tested before sleeping, so scripts that ran out earlier cost no wait.
        // With a limit of 5000 ms this gives up after 5500 ms and stops the thread anyway.
        settledSignal.wait_for(guard, std::chrono::milliseconds(limitMs + 500),
                               [&] { return settled; });
    }
    stopping = true;
    // The byte is never read back, so the pipe stays readable and ends every later wait in the
    // thread as well, not just the current one.
    if (::write(wake[1], "x", 1) != 1)
        ADD_FAILURE() << "scripted peer " << name << ": cannot wake its thread";
    thread.join();
    finished = true;
    // The thread has been joined, so failures can be read without the lock. Reporting them here
    // keeps the test's assertions in the test's own thread.
    for (const std::string &failure : failures)
        ADD_FAILURE() << "scripted peer " << name << ": " << failure;
}

std::string ScriptedPeer::received(size_t i) const {
    std::lock_guard<std::mutex> guard(lock);
    return i < receivedBytes.size() ? receivedBytes[i] : std::string();
}

size_t ScriptedPeer::connectionCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return receivedBytes.size();
}

// ---- The thread -------------------------------------------------------------------------

void ScriptedPeer::serve() {
    size_t i = 0;
    Outcome outcome = NEXT;
    for (; outcome == NEXT && i < scripts.size(); i++) {
        // A failed accept leaves the loop before i is advanced, so i stays below scripts.size()
        // and the check for extra connections below is skipped.
        int fd = acceptConnection(i, true);
        if (fd < 0)
            break;
        outcome = runScript(i, fd);
    }
    if (outcome == HOLD) {  // a stall: hold everything until the test finishes the peer
        settle();
        // With fd -1 only the stop can end this wait, so 0 means that the test did not finish the
        // peer in time. The loop has already advanced i past the stalled script, so i is its
        // number counted from 1.
        if (waitFor(-1, 0, limitMs) == 0)
            fail("connection " + std::to_string(i) + " stalled longer than " +
                 std::to_string(limitMs) + " ms without the test finishing the peer");
    } else if (outcome == NEXT && i == scripts.size()) {
        // Settling first lets finish() go on while this thread keeps watching for extra
        // connections. Those waits have no limit of their own and end with the byte finish()
        // writes; settling after the loop would make finish() sit out its whole limit.
        settle();
        int fd;
        for (size_t extra = i; (fd = acceptConnection(extra, false)) >= 0; extra++)
            drainUnexpected(extra, fd);
    }
    // This also covers the paths that end early, such as a failed step, so finish() need not wait
    // out its limit. Settling a second time is harmless.
    settle();
    closeAll();
}

// Waits for fd to show events (fd -1: only for the stop). 1 when it does, 0 when the
// limit ran out, -1 when the test stopped the peer.
int ScriptedPeer::waitFor(int fd, short events, int limit) {
    // The wake pipe comes first so that a wait without a descriptor can simply pass a count of 1
    // to poll.
    struct pollfd watched[2] = {{wake[0], POLLIN, 0}, {fd, events, 0}};
    int n = poll(watched, fd < 0 ? 1 : 2, limit);
    if (n <= 0)
        return 0;
    // Not only the requested events count: poll also reports hang-ups and errors, and the read or
    // send that follows then finds out which it was.
    if (fd >= 0 && watched[1].revents != 0)
        return 1;  // what is already there still counts after a stop
    return -1;
}

// The next connection, or -1 once the peer stops or (for an expected one) its wait ends.
int ScriptedPeer::acceptConnection(size_t index, bool expected) {
    // An expected connection is waited for within the limit, an extra one until the stop. Because
    // waitFor prefers a ready descriptor, a client already queued when the test stops the peer is
    // still accepted and reported.
    int waited = waitFor(listenFd, POLLIN, expected ? limitMs : -1);
    std::string which = "connection " + std::to_string(index + 1);
    if (waited <= 0) {
        if (expected)
            fail(which + (waited == 0 ? " did not come within " + std::to_string(limitMs) + " ms"
                                      : " never came"));
        return -1;
    }
    int fd = accept4(listenFd, 0, 0, SOCK_CLOEXEC);
    if (fd < 0) {
        fail(which + ": accept failed: " + strerror(errno));
        return -1;
    }
    std::lock_guard<std::mutex> guard(lock);
    openFds.push_back(fd);
    // One entry is added per accepted connection, in order, which keeps receivedBytes[index] in
    // step with the index the serving code passes on. A connection that sends nothing still
    // counts.
    receivedBytes.emplace_back();
    return fd;
}

ScriptedPeer::Outcome ScriptedPeer::runScript(size_t index, int fd) {
    const std::vector<Script::Step> &steps = scripts[index].steps;
    for (size_t s = 0; s < steps.size(); s++) {
        Outcome outcome = runStep(index, s, fd, steps[s]);
        if (outcome != NEXT)
            return outcome;
        // Returning here skips the close below; the descriptor stays in openFds until closeAll()
        // ends it.
        if (steps[s].kind == Script::ACCEPT_NEXT)
            return NEXT;
        // A call() may still follow a close; runStep fails other steps that find the descriptor at
        // -1.
        if (steps[s].kind == Script::CLOSE)
            fd = -1;
    }
    if (fd >= 0) {
        std::lock_guard<std::mutex> guard(lock);
        // The descriptor leaves the list before it is closed, since its number may be reused by
        // the next accept and closeAll() would then close it twice.
        openFds.erase(std::remove(openFds.begin(), openFds.end(), fd), openFds.end());
        ::close(fd);
    }
    return NEXT;
}

ScriptedPeer::Outcome ScriptedPeer::runStep(size_t index, size_t stepNumber, int fd,
                                            const Script::Step &step) {
    std::string why;
    bool ok = true;
    if (fd < 0 && step.kind != Script::CALL) {
        ok = false;
        why = "the connection was already closed";
    } else {
        switch (step.kind) {
        case Script::READ: ok = readExactly(index, fd, step.count, &why); break;
        case Script::READ_TO_EOF: ok = readToEnd(index, fd, &why); break;
        case Script::WRITE: ok = writeAll(fd, step.data, &why); break;
        case Script::HALF_CLOSE: shutdown(fd, SHUT_WR); break;
        case Script::CLOSE: {
            std::lock_guard<std::mutex> guard(lock);
            openFds.erase(std::remove(openFds.begin(), openFds.end(), fd), openFds.end());
            ::close(fd);
            break;
        }
        // HOLD leaves the script at once, so steps after a stall do not run.
        case Script::STALL: return HOLD;
        case Script::ACCEPT_NEXT: break;
        case Script::CALL: step.action(); break;
        }
    }
    if (ok)
        return NEXT;
    // Connection and step are counted from 1 in the report, while received() counts from 0. The
    // dump shows the bytes recorded before the failure, including those of earlier steps. Both
    // received() and fail() take the lock, so it must not be held here.
    fail("connection " + std::to_string(index + 1) + ", step " + std::to_string(stepNumber + 1) +
         " (" + describe(step) + "): " + why + "\nreceived on this connection:\n" +
         hexDump(received(index)));
    return ABORT;
}

// ---- Moving bytes -----------------------------------------------------------------------

static bool isEndOfStream(ssize_t n) { return n == 0 || (n < 0 && errno == ECONNRESET); }

bool ScriptedPeer::readExactly(size_t index, int fd, size_t count, std::string *why) {
    // One deadline covers the whole step, so a client that sends a byte now and then cannot
    // stretch it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char chunk[8192];
    for (size_t done = 0; done < count;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative time-out would make poll wait forever, so a deadline already passed becomes
        // 0: data that is there is still taken, otherwise the step times out.
        int waited = waitFor(fd, POLLIN, left.count() > 0 ? (int)left.count() : 0);
        if (waited <= 0) {
            *why = "got " + std::to_string(done) + " of " + std::to_string(count) + " bytes " +
                   (waited == 0 ? "within " + std::to_string(limitMs) + " ms"
                                : "before the test finished the peer");
            return false;
        }
        // Never asks for more than the step still needs, so the bytes of the next step stay in the
        // socket. For 10000 bytes the first request is 8192, and after a full read the next is
        // 1808.
        size_t want = count - done < sizeof chunk ? count - done : sizeof chunk;
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno != ECONNRESET) {
            *why = std::string("read failed: ") + strerror(errno);
            return false;
        }
        // A reset counts as an end here, so the message tells how many bytes were missing instead
        // of giving a system error.
        if (isEndOfStream(n)) {
            *why = "the stream ended after " + std::to_string(done) + " of " +
                   std::to_string(count) + " bytes";
            return false;
        }
        std::lock_guard<std::mutex> guard(lock);
        receivedBytes[index].append(chunk, (size_t)n);
        done += (size_t)n;
    }
    return true;
}

bool ScriptedPeer::readToEnd(size_t index, int fd, std::string *why) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char chunk[8192];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int waited = waitFor(fd, POLLIN, left.count() > 0 ? (int)left.count() : 0);
        if (waited <= 0) {
            *why = waited == 0 ? "the stream did not end within " + std::to_string(limitMs) + " ms"
                               : "the stream had not ended when the test finished the peer";
            return false;
        }
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A client that closes with data still unread may cause a reset instead of a clean end;
        // both satisfy this step.
        if (isEndOfStream(n))
            return true;
        if (n < 0) {
            *why = std::string("read failed: ") + strerror(errno);
            return false;
        }
        std::lock_guard<std::mutex> guard(lock);
        receivedBytes[index].append(chunk, (size_t)n);
    }
}

bool ScriptedPeer::writeAll(int fd, const std::string &data, std::string *why) {
    for (size_t done = 0; done < data.size();) {
        // Here the limit applies to each wait for room, not to the whole write, so a slow but
        // steady reader does not fail the step.
        if (waitFor(fd, POLLOUT, limitMs) <= 0) {
            *why = "no room to write after " + std::to_string(done) + " of " +
                   std::to_string(data.size()) + " bytes";
            return false;
        }
        // MSG_NOSIGNAL turns a client that has gone into an error instead of a SIGPIPE that would
        // end the test program. MSG_DONTWAIT makes send take what fits and return; the rest goes
        // round the loop through the limited wait, as does EAGAIN.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) {
            *why = std::string("write failed: ") + strerror(errno);
            return false;
        }
        if (n > 0)
            done += (size_t)n;
    }
    return true;
}

// A connection no script expects: keep what arrives within a moment, for the report.
void ScriptedPeer::drainUnexpected(size_t index, int fd) {
    char chunk[8192];
    ssize_t n;
    // Stops after 200 ms of silence, at the end of the stream or on a read error; the connection
    // is reported in each case, even if it sent nothing.
    while (waitFor(fd, POLLIN, 200) > 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0) {
        std::lock_guard<std::mutex> guard(lock);
        receivedBytes[index].append(chunk, (size_t)n);
    }
    fail("unexpected connection " + std::to_string(index + 1) + ", which sent:\n" +
         hexDump(received(index)));
    // Taken only after the report, because received() and fail() lock the same non-recursive mutex
    // and would deadlock under it.
    std::lock_guard<std::mutex> guard(lock);
    openFds.erase(std::remove(openFds.begin(), openFds.end(), fd), openFds.end());
    ::close(fd);
}

// ---- Bookkeeping ------------------------------------------------------------------------

void ScriptedPeer::fail(const std::string &what) {
    std::lock_guard<std::mutex> guard(lock);
    failures.push_back(what);
}

void ScriptedPeer::settle() {
    std::lock_guard<std::mutex> guard(lock);
    // Set under the lock that finish() waits with, so the notification cannot fall between its
    // test of the flag and its sleep.
    settled = true;
    settledSignal.notify_all();
}

// Ends every connection and stops listening, so that no client stays blocked on us.
void ScriptedPeer::closeAll() {
    std::lock_guard<std::mutex> guard(lock);
    for (int fd : openFds)
        ::close(fd);
    openFds.clear();
    ::close(listenFd);
    // Tells the destructor, which runs after the join, that the socket is already closed.
    listenFd = -1;
}

static std::string describe(const ScriptedPeer::Script::Step &step) {
    switch (step.kind) {
    case ScriptedPeer::Script::READ: return "read " + std::to_string(step.count) + " bytes";
    case ScriptedPeer::Script::READ_TO_EOF: return "read until the end of the stream";
    case ScriptedPeer::Script::WRITE: return "write " + std::to_string(step.data.size()) + " bytes";
    case ScriptedPeer::Script::HALF_CLOSE: return "half-close";
    case ScriptedPeer::Script::CLOSE: return "close";
    case ScriptedPeer::Script::STALL: return "stall";
    case ScriptedPeer::Script::ACCEPT_NEXT: return "accept the next connection";
    case ScriptedPeer::Script::CALL: return "call";
    }
    return "?";
}

}  // namespace kxtest
