// A scripted TCP peer standing in for a switch service in unit tests. It listens on a
// chosen 127.0.0.x address and port and serves the accepted connections one after the
// other from a background thread, each following its own script. Everything each
// connection receives is recorded, so a test compares it with a literal fixture.
//
//   ScriptedPeer peer("127.0.0.2");
//   peer.connection().readBytes(41 + 12).write(bytes("00 00 00 0c ...")).readUntilEof();
//   peer.start();
//   EXPECT_EQ(86400, client.getUptime());
//   peer.finish();
//   EXPECT_BYTES_EQ(key + bytes("00 00 00 08 ...") + bytes("00"), peer.received(0));
//
// Nothing here may hang a test: every wait of the peer (a connection, bytes, the end of
// the stream, room to write) is limited (5 s by default). When a step fails or times out,
// the peer records the failure, closes every connection and stops listening, so a client
// blocked on it gets an error instead of waiting forever. finish() (also run by the
// destructor) waits, within the same limit, for the scripts to run out, stops the peer
// and reports every recorded failure to the test. A connection beyond the scripted ones
// is a failure too ("unexpected connection"): that is how a test sees that nothing was
// sent.
#ifndef KXTEST_SCRIPTED_PEER_H
#define KXTEST_SCRIPTED_PEER_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kx_defines.h"

namespace kxtest {

// The IPv4 address in network byte order of a dotted quad, as the library holds it.
int ipv4(const char *dotted);

class ScriptedPeer {
public:
    // The steps for one accepted connection, run in order. After the last step the
    // connection is closed, unless the script ends with stall() or acceptNext().
    class Script {
    public:
        Script &readBytes(size_t count);  // read exactly count bytes
        Script &readUntilEof();           // read until the client ends its side
        Script &write(const std::string &data);
        Script &halfClose();              // shut down our sending side, keep reading
        Script &close();
        // Keep the connection open, reading nothing, until the test finishes the peer;
        // no further connection is accepted.
        Script &stall();
        // Keep this connection open as it is and go on with the next connection's script;
        // it is closed when the peer stops.
        Script &acceptNext();
        // Run an action in the peer's thread at this point (for example, raise a flag
        // while the client waits for a reply).
        Script &call(std::function<void()> action);

        // What the peer's thread runs.
        enum Kind { READ, READ_TO_EOF, WRITE, HALF_CLOSE, CLOSE, STALL, ACCEPT_NEXT, CALL };
        struct Step {
            Kind kind;
            size_t count;
            std::string data;
            std::function<void()> action;
        };
        std::vector<Step> steps;

    private:
        Script &add(Step step);
    };

    explicit ScriptedPeer(const char *address, int port = KX_TEST_PORT, int limitMs = 5000);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    // Adds the script of the next connection. Scripts are added before start().
    Script &connection();

    // Binds, listens and starts serving. A failure to listen fails the test.
    void start();

    // Waits (limited) until every script has run out or stalls, stops the peer and
    // reports its failures to the test. Safe to call more than once.
    void finish();

    int address() const { return ipAddress; }

    // The bytes received so far on connection i (0 for the first accepted one).
    std::string received(size_t i) const;
    size_t connectionCount() const;

private:
    enum Outcome { NEXT, HOLD, ABORT };

    void serve();
    int acceptConnection(size_t index, bool expected);
    Outcome runScript(size_t index, int fd);
    Outcome runStep(size_t index, size_t stepNumber, int fd, const Script::Step &step);
    bool readExactly(size_t index, int fd, size_t count, std::string *why);
    bool readToEnd(size_t index, int fd, std::string *why);
    bool writeAll(int fd, const std::string &data, std::string *why);
    int waitFor(int fd, short events, int limitMs);
    void drainUnexpected(size_t index, int fd);
    void fail(const std::string &what);
    void settle();
    void closeAll();

    std::string name;
    int ipAddress;
    int port;
    int limitMs;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::deque<Script> scripts;
    std::vector<int> openFds;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool started = false;
    bool finished = false;

    mutable std::mutex lock;
    std::condition_variable settledSignal;
    bool settled = false;
    std::vector<std::string> receivedBytes;
    std::vector<std::string> failures;
};

}  // namespace kxtest

#endif
