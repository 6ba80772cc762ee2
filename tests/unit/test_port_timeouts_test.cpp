// The bounds on the test-port client's waits: the KX_TEST_TIMEOUT limit on silence, the
// per-object deadline of setDeadline, which of the two ends a wait first, and clients in
// separate threads each keeping to their own bounds and their own reports.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "client_fixture.h"
#include "kx_net.h"
#include "scoped_env.h"

using namespace kxtest;

namespace {

typedef std::vector<std::string> Lines;

const std::string UPTIME = bytes("00 00 00 08  00 00 00 02 00 00 00 00");
const std::string REBOOT = bytes("00 00 00 08  00 00 00 01 00 00 00 00");
const Lines NO_REPLY_IN_TIME = {"read timed out", "receive failed"};

// The reply to an uptime request: the length word, the header and the value.
std::string uptimeReply(int seconds) {
    kx_int value = seconds;
    return bytes("00 00 00 0c  00 00 00 02 00 00 00 00") +
           std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

typedef std::chrono::steady_clock Clock;

long msSince(Clock::time_point start) {
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
        .count();
}

// A listening socket on the test port of address. With fill, its queue of connections is
// full: a client's connection attempt is never answered.
class Listener {
public:
    Listener(const char *address, bool fill)
        : where(kx_socketAddress(ipv4(address), KX_TEST_PORT)) {
        listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        EXPECT_EQ(0, bind(listening, (struct sockaddr *)&where, sizeof where));
        EXPECT_EQ(0, listen(listening, fill ? 0 : 1));
        if (fill) {
            waiting = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(0, connect(waiting, (struct sockaddr *)&where, sizeof where));
        }
    }
    ~Listener() {
        if (waiting >= 0)
            ::close(waiting);
        ::close(listening);
    }

    // The next connection, or -1 when none comes within 5 s.
    int accepted() {
        struct pollfd ready = {listening, POLLIN, 0};
        return poll(&ready, 1, 5000) == 1 ? accept(listening, 0, 0) : -1;
    }

private:
    struct sockaddr_in where;
    int listening, waiting = -1;
};

// A switch that answers one uptime request a byte at a time, pauseMs before each byte:
// never silent for long, yet slow in all. It goes on sending whatever the client does;
// every one of its waits is bounded.
class TricklingSwitch {
public:
    TricklingSwitch(const char *address, int pauseMs)
        : listener(address, false), serving([this, pauseMs] { serve(pauseMs); }) {}
    ~TricklingSwitch() { serving.join(); }

private:
    void serve(int pauseMs) {
        int fd = listener.accepted();
        if (fd < 0)
            return;
        struct timeval limit = {5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char request[64];
        recv(fd, request, TEST_PORT_KEY.size() + UPTIME.size(), MSG_WAITALL);
        for (char byte : uptimeReply(86400)) {
            usleep(pauseMs * 1000);
            send(fd, &byte, 1, MSG_NOSIGNAL);
        }
        while (recv(fd, request, sizeof request, 0) > 0) {
        }
        ::close(fd);
    }

    Listener listener;
    std::thread serving;
};

using TestPortTimeout = ClientTest;

TEST_F(TestPortTimeout, SettingOtherThanWholeSecondsUpToADayIsRefusedAndNothingSent) {
    for (const char *value : {"abc", "-1", " 5", "5s", "", "1.5", "86401", "999999"}) {
        SCOPED_TRACE(testing::Message() << "KX_TEST_TIMEOUT=\"" << value << "\"");
        printed.clear();
        ScopedEnv env("KX_TEST_TIMEOUT", value);
        ScriptedPeer peer(PEER);  // expects no connection at all
        peer.start();
        ProbeClient client;
        EXPECT_EQ(0, client.open(PEER));
        EXPECT_EQ(Lines({"KX_TEST_TIMEOUT must be a whole number of seconds from 0 to 86400"}),
                  lines());
        EXPECT_EQ(0, client.connection());
        peer.finish();
    }
}

// A connection attempt that is never answered ends at whichever bound is set.
TEST_F(TestPortTimeout, ConnectingGivesUpAtTheSilenceLimitOrTheDeadline) {
    Listener unanswered(PEER, true);
    for (int deadline : {0, 300}) {
        SCOPED_TRACE(deadline ? "deadline" : "silence limit");
        printed.clear();
        ScopedEnv env("KX_TEST_TIMEOUT", deadline ? "0" : "1");
        ProbeClient client;
        client.setDeadline(deadline);
        EXPECT_EQ(0, client.open(PEER));
        EXPECT_EQ(Lines({"connect timed out"}), lines());
        EXPECT_EQ(0, client.connection());
        EXPECT_EQ(ipv4(PEER), client.address());
    }
}

// The silence limit (60 s by default) is far off: the deadline ends the wait, and the
// request fails as for a missing reply, its connection closed.
TEST_F(TestPortTimeout, DeadlineEndsTheWaitForAReply) {
    ScriptedPeer peer(PEER);
    peer.connection().readBytes(TEST_PORT_KEY.size() + UPTIME.size()).stall();
    peer.start();
    ProbeClient client;
    Clock::time_point start = Clock::now();
    client.setDeadline(300);
    ASSERT_EQ(1, client.open(PEER));
    EXPECT_EQ(0, client.getUptime());
    EXPECT_GE(msSince(start), 290);
    EXPECT_EQ(NO_REPLY_IN_TIME, lines());
    EXPECT_EQ(0, client.connection());
    peer.finish();
}

// A reply that trickles in keeps within the silence limit; the deadline bounds the whole
// request however lively the switch is.
TEST_F(TestPortTimeout, DeadlineBoundsTheWholeRequestNotEachWait) {
    ScopedEnv env("KX_TEST_TIMEOUT", "1");
    const struct {
        int deadline;
        int uptime;
        Lines messages;
    } cases[] = {{0, 86400, {}}, {600, 0, NO_REPLY_IN_TIME}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "deadline " << c.deadline);
        printed.clear();
        TricklingSwitch peer(PEER, 100);  // 16 bytes, 1.6 s
        ProbeClient client;
        client.setDeadline(c.deadline);
        EXPECT_EQ(c.uptime, client.open(PEER) ? client.getUptime() : -1);
        EXPECT_EQ(c.messages, lines());
    }
}

// A deadline far off: the silence limit ends the wait first.
TEST_F(TestPortTimeout, SilenceLimitEndsAWaitBeforeALaterDeadline) {
    ScopedEnv env("KX_TEST_TIMEOUT", "1");
    ScriptedPeer peer(PEER);
    peer.connection().readBytes(TEST_PORT_KEY.size() + UPTIME.size()).stall();
    peer.start();
    ProbeClient client;
    client.setDeadline(20000);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(0, client.open(PEER) ? client.getUptime() : -1);
    EXPECT_LT(msSince(start), 10000);
    EXPECT_EQ(NO_REPLY_IN_TIME, lines());
    peer.finish();
}

// Once the deadline has passed nothing more reaches the switch, also after a new open();
// a negative bound is refused and changes nothing; 0 removes the bound.
TEST_F(TestPortTimeout, DeadlineOutlivesOpenUntilRemoved) {
    ScriptedPeer peer(PEER);  // one connection only: the last reboot's
    answerRequest(peer, REBOOT.size(), REBOOT);
    peer.start();
    ProbeClient client;
    client.setDeadline(100);
    usleep(150 * 1000);
    EXPECT_EQ(0, client.open(PEER));
    EXPECT_EQ(Lines({"connect timed out"}), lines());
    printed.clear();
    client.setDeadline(-5);
    ASSERT_EQ(1u, lines().size());
    EXPECT_TRUE(isInsistReport(lines()[0])) << lines()[0];
    EXPECT_EQ(0, client.open(PEER));
    printed.clear();
    client.setDeadline(0);
    EXPECT_EQ(1, client.reboot());
    EXPECT_TRUE(lines().empty());
    peer.finish();
    EXPECT_EQ(1u, peer.connectionCount());
    EXPECT_BYTES_EQ(TEST_PORT_KEY + REBOOT + bytes("00"), peer.received(0));
}

// The echoes of a link test have no silence limit, but the deadline ends the wait for one;
// the connection stays open, as after any failed link test.
TEST_F(TestPortTimeout, DeadlineEndsALinkTestWhoseSwitchStoppedEchoing) {
    ScriptedPeer peer(PEER);
    peer.connection().readBytes(TEST_PORT_KEY.size() + 4 + 100).stall();
    peer.start();
    ProbeClient client;
    client.setDeadline(300);
    ASSERT_EQ(1, client.open(PEER));
    EXPECT_EQ(0, client.testLink(100));
    EXPECT_EQ(Lines({"read timed out", "send / receive failed"}), lines());
    EXPECT_NE(0, client.connection());
    peer.finish();
}

// ---- Clients in separate threads ---------------------------------------------------------

thread_local Lines threadLines;

void printIntoThreadLines(char *line) { threadLines.push_back(line); }

// Each thread runs its own client against its own switch: a few answered requests, then
// one that meets a stalled switch and its deadline. Every thread sees its own values and
// exactly its own reports.
TEST(TestPortThreads, EachClientKeepsItsOwnBoundsAndReports) {
    const int threads = 4, requests = 20;
    kx_PrintLineFunction previous = kx_Component::printLineFunction;
    kx_Component::initialize(printIntoThreadLines);
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    for (int t = 0; t < threads; t++) {
        std::string address = "127.0.0." + std::to_string(10 + t);
        peers.emplace_back(new ScriptedPeer(address.c_str()));
        for (int k = 0; k < requests; k++)
            answerRequest(*peers.back(), UPTIME.size(), uptimeReply(1000 * t + k));
        peers.back()->connection().readBytes(TEST_PORT_KEY.size() + UPTIME.size()).stall();
        peers.back()->start();
    }
    std::vector<Lines> reports(threads);
    std::vector<std::vector<int>> values(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; t++)
        running.emplace_back([&, t] {
            kx_TestClient client;
            client.open(peers[t]->address());
            for (int k = 0; k < requests; k++)
                values[t].push_back(client.getUptime());
            client.setDeadline(200 + 100 * t);
            values[t].push_back(client.getUptime());
            reports[t] = threadLines;
        });
    for (std::thread &thread : running)
        thread.join();
    kx_Component::printLineFunction = previous;
    for (int t = 0; t < threads; t++) {
        SCOPED_TRACE(testing::Message() << "thread " << t);
        std::vector<int> expected;
        for (int k = 0; k < requests; k++)
            expected.push_back(1000 * t + k);
        expected.push_back(0);
        EXPECT_EQ(expected, values[t]);
        EXPECT_EQ(NO_REPLY_IN_TIME, reports[t]);
        peers[t]->finish();
    }
}

}  // namespace
