// How the test-port client fails: names that do not resolve, refused connections, broken
// or wrong replies, requests without a connection, violated preconditions, and the key
// setting. Each failure is pinned by the exact messages printed and by what reached the
// peer (often: nothing at all).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "client_fixture.h"
#include "scoped_env.h"

using namespace kxtest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

typedef std::vector<std::string> Lines;

// The leading length word, 8, counts the record behind it and not itself, so each string is 12
// bytes. The switch's answer to a reboot has the same bytes as the request, so REBOOT serves as
// both.
const std::string REBOOT = bytes("00 00 00 08  00 00 00 01 00 00 00 00");
const std::string UPTIME = bytes("00 00 00 08  00 00 00 02 00 00 00 00");

using TestPortFailure = ClientTest;

TEST_F(TestPortFailure, UnresolvableNameLeavesTheRememberedSwitch) {
    for (const char *name : {"no-such-switch.invalid", "255.255.255.255", "1.2.3.4.5"}) {
        SCOPED_TRACE(name);
        printed.clear();
        ScriptedPeer peer(PEER);
        // Two scripted connections: one opened by the constructor and used up by the first reboot,
        // and one for the reboot after the failed open.
        answerRequest(peer, REBOOT.size(), REBOOT);
        answerRequest(peer, REBOOT.size(), REBOOT);
        peer.start();
        ProbeClient client(PEER);
        EXPECT_EQ(1, client.reboot());
        EXPECT_EQ(0, client.open(name));
        EXPECT_EQ(Lines({std::string("can't get IP address of ") + name}), lines());
        EXPECT_EQ(peer.address(), client.address());
        EXPECT_EQ(1, client.reboot());  // reconnects to the switch it had
        peer.finish();
        EXPECT_EQ(2u, peer.connectionCount());
    }
}

TEST_F(TestPortFailure, RefusedConnectionKeepsTheAddress) {
    ProbeClient client;
    EXPECT_EQ(0, client.open("127.0.0.3"));  // nothing listens there
    EXPECT_EQ(Lines({"connect failed"}), lines());
    EXPECT_EQ(ipv4("127.0.0.3"), client.address());
    EXPECT_EQ(0, client.connection());
    printed.clear();
    // The remembered address is what makes the request try to connect, hence the first line; with
    // no address, as in RequestBeforeAnyOpenFailsItsInsist, the report comes alone.
    EXPECT_EQ(0, client.getUptime());  // tries again, then finds no connection
    ASSERT_EQ(2u, lines().size());
    EXPECT_EQ("connect failed", lines()[0]);
    EXPECT_TRUE(isInsistReport(lines()[1])) << lines()[1];
}

// What the peer does after the key (and, for most rows, the uptime request) arrived.
struct BrokenReply {
    const char *name;
    std::function<void(ScriptedPeer::Script &)> peer;
    Lines messages;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenReply; without it a failing row would be shown as raw bytes.
void PrintTo(const BrokenReply &c, std::ostream *out) { *out << c.name; }

std::vector<BrokenReply> brokenReplies() {
    // 41 key bytes plus the 12 of the uptime request, 53 in all. The lambdas copy the number
    // because they run after this function has returned.
    const size_t keyAndRequest = TEST_PORT_KEY.size() + 12;
    return {
        {"PeerClosesRightAfterTheKey",
         [](ScriptedPeer::Script &s) { s.readBytes(TEST_PORT_KEY.size()).halfClose(); },
         {"read of size field failed", "receive failed"}},
        {"NoReplyAtAll", [=](ScriptedPeer::Script &s) { s.readBytes(keyAndRequest).halfClose(); },
         {"read of size field failed", "receive failed"}},
        {"LengthWordCutShort",
         [=](ScriptedPeer::Script &s) { s.readBytes(keyAndRequest).write(bytes("00 00")).halfClose(); },
         {"read of size field failed", "receive failed"}},
        {"Length8Where12Expected",
         [=](ScriptedPeer::Script &s) {
             // The 8-byte record is complete, so it is the length word alone that fails: an uptime
             // reply needs 8 bytes of head and 4 of value.
             s.readBytes(keyAndRequest).write(bytes("00 00 00 08  00 00 00 02 00 00 00 00"));
         },
         {"unexpected size 8, expected 12", "receive failed"}},
        {"NegativeLength",
         [=](ScriptedPeer::Script &s) { s.readBytes(keyAndRequest).write(bytes("ff ff ff ff")); },
         {"unexpected size -1, expected 12", "receive failed"}},
        {"ShortRecord",
         [=](ScriptedPeer::Script &s) {
             // The word announces 12 bytes and 5 follow. Without the halfClose the client would
             // have no end of data to notice and could keep waiting for the other 7.
             s.readBytes(keyAndRequest).write(bytes("00 00 00 0c  00 00 00 02 00")).halfClose();
         },
         {"failed to read 12 bytes", "receive failed"}},
    };
}

class BrokenReplyTest : public ClientTest, public testing::WithParamInterface<BrokenReply> {};

TEST_P(BrokenReplyTest, FailsWithItsMessagesAndClosesWithTheFarewell) {
    ScriptedPeer peer(PEER);
    ScriptedPeer::Script &script = peer.connection();
    // The row's steps come first and the reading to the end is added behind them, so the request
    // and the farewell are recorded even when the row stops after the key or has shut its sending
    // side.
    GetParam().peer(script);
    script.readUntilEof();
    peer.start();
    ProbeClient client(PEER);
    EXPECT_EQ(0, client.getUptime());
    EXPECT_EQ(GetParam().messages, lines());
    EXPECT_EQ(0, client.connection());
    EXPECT_EQ(peer.address(), client.address());
    peer.finish();
    // Key, request and one farewell byte make 41 + 12 + 1 = 54 bytes: a broken reply does not keep
    // the client from closing in the usual way.
    EXPECT_BYTES_EQ(TEST_PORT_KEY + UPTIME + bytes("00"), peer.received(0));
}

INSTANTIATE_TEST_SUITE_P(TestPort, BrokenReplyTest, testing::ValuesIn(brokenReplies()),
                         [](const testing::TestParamInfo<BrokenReply> &info) {
                             return std::string(info.param.name);
                         });

// The switch has closed the connection before the request: the length word still goes
// out, but the record meets the reset. The client says so on standard output.
TEST_F(TestPortFailure, RequestNotWrittenInFullIsReportedOnStandardOutput) {
    struct Case {
        const char *name;
        std::function<int(kx_TestClient &)> call;
        const char *out;
        bool sendFailedLine;  // else the jw caller's insist report follows
    } cases[] = {
        {"uptime", [](kx_TestClient &c) { return c.getUptime(); }, "wrote 0, expected 8\n", true},
        {"jw counters",
         [](kx_TestClient &c) {
             kx_int64 good[JW_MAX_PORTS], bad[JW_MAX_PORTS];
             return c.jw_getPacketCounters(good, bad);
         },
         "wrote 0, expected 60\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        // Set from the peer's script while the test polls it, hence atomic.
        std::atomic<bool> closed{false};
        ScriptedPeer peer(PEER);
        // close rather than halfClose: the client's writes must meet a socket that is gone, not
        // one that still reads. The flag is raised after the close, so that the request does not
        // start too early.
        peer.connection().readBytes(TEST_PORT_KEY.size()).close().call([&] { closed = true; });
        peer.start();
        ProbeClient client(PEER);
        for (int waited = 0; waited < 2000 && !closed; waited++)
            usleep(1000);
        // Two channels are checked: the short write appears on standard output, the failure that
        // follows from it in lines(). GetCapturedStdout ends the capture, which must happen before
        // the next row starts another.
        CaptureStdout();
        EXPECT_EQ(0, c.call(client));
        EXPECT_EQ(c.out, GetCapturedStdout());
        ASSERT_EQ(1u, lines().size());
        if (c.sendFailedLine)
            EXPECT_EQ("send failed", lines()[0]);
        else
            EXPECT_TRUE(isInsistReport(lines()[0])) << lines()[0];
        peer.finish();
    }
}

// A request whose precondition fails: one insist report, result 0, nothing sent.
struct InsistCase {
    const char *name;
    std::function<int(kx_TestClient &)> call;
};

void PrintTo(const InsistCase &c, std::ostream *out) { *out << c.name; }

// Sixteen bytes are enough even for the rows that claim 8161, because the length check has to fail
// before the buffer is touched.
char scratch[16];
int serialResult;

std::vector<InsistCase> insistCases() {
    // Static, so that the lambdas can use the strings without capturing them and after this
    // function has returned. 32 characters are one too many, 31 still fit; the password row pairs
    // its 32 with a valid name so that the password alone is at fault.
    static const std::string name32(32, 'u'), name31(31, 'u');
    return {
        {"GetVersionStringNull", [](kx_TestClient &c) { return c.getVersionString(nullptr); }},
        {"GetEthernetAddressNull", [](kx_TestClient &c) { return c.getEthernetAddress(nullptr); }},
        {"DisableTaskNull", [](kx_TestClient &c) { return c.disableTask(nullptr); }},
        {"GetPacketCountersNullGood",
         [](kx_TestClient &c) {
             kx_int64 *bad;
             return c.getPacketCounters(nullptr, &bad);
         }},
        {"GetPacketCountersNullBad",
         [](kx_TestClient &c) {
             kx_int64 *good;
             return c.getPacketCounters(&good, nullptr);
         }},
        {"WebPasswordName32",
         [](kx_TestClient &c) { return c.setWebPassword(name32.c_str(), "pw"); }},
        {"WebPasswordPassword32",
         [](kx_TestClient &c) { return c.setWebPassword(name31.c_str(), name32.c_str()); }},
        {"TestLink19", [](kx_TestClient &c) { return c.testLink(19); }},
        {"TestLink8193", [](kx_TestClient &c) { return c.testLink(8193); }},
        {"TestLinkNegative", [](kx_TestClient &c) { return c.testLink(-5); }},
        {"SerialNullResult",
         [](kx_TestClient &c) { return c.serial(nullptr, 0, 0, 0, nullptr, 0, nullptr); }},
        {"SerialTx8161",
         [](kx_TestClient &c) { return c.serial(&serialResult, 0, 0, 8161, scratch, 0, nullptr); }},
        {"SerialTxNegative",
         [](kx_TestClient &c) { return c.serial(&serialResult, 0, 0, -1, scratch, 0, nullptr); }},
        {"SerialRx8161",
         [](kx_TestClient &c) { return c.serial(&serialResult, 0, 0, 0, nullptr, 8161, scratch); }},
        {"SerialRxNegative",
         [](kx_TestClient &c) { return c.serial(&serialResult, 0, 0, 0, nullptr, -1, scratch); }},
        {"SerialNullTxBuffer",
         [](kx_TestClient &c) { return c.serial(&serialResult, 0, 0, 3, nullptr, 0, nullptr); }},
        {"SerialNullRxBuffer",
         [](kx_TestClient &c) { return c.serial(&serialResult, 0, 0, 0, nullptr, 2, nullptr); }},
    };
}

class InsistTest : public ClientTest, public testing::WithParamInterface<InsistCase> {};

// The client is connected (key sent) when the request fails its check: the connection
// then carries nothing but the farewell byte of the closing call.
TEST_P(InsistTest, ReportsOnceReturnsZeroAndSendsNothing) {
    ScriptedPeer peer(PEER);
    peer.connection().readUntilEof();
    peer.start();
    ProbeClient client(PEER);
    // 77 is a marker: finding it again after the call shows that the serial rows fail before a
    // result is stored.
    serialResult = 77;
    EXPECT_EQ(0, GetParam().call(client));
    ASSERT_EQ(1u, lines().size());
    EXPECT_TRUE(isInsistReport(lines()[0])) << lines()[0];
    EXPECT_EQ(77, serialResult);
    // A failed check leaves the connection open, unlike a failed exchange, so the test closes it;
    // this is where the one farewell byte comes from.
    EXPECT_EQ(1, client.close());
    peer.finish();
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00"), peer.received(0));
}

INSTANTIATE_TEST_SUITE_P(TestPort, InsistTest, testing::ValuesIn(insistCases()),
                         [](const testing::TestParamInfo<InsistCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(TestPortFailure, RequestBeforeAnyOpenFailsItsInsist) {
    std::vector<std::function<int(kx_TestClient &)>> requests = {
        [](kx_TestClient &c) { return c.getUptime(); },
        [](kx_TestClient &c) { return c.reboot(); },
        [](kx_TestClient &c) { return c.disableTask("flash"); },
        [](kx_TestClient &c) { return c.testLink(20); },
    };
    ProbeClient client;  // no name: connects nowhere
    EXPECT_TRUE(lines().empty());
    for (auto &request : requests) {
        printed.clear();
        EXPECT_EQ(0, request(client));
        ASSERT_EQ(1u, lines().size());
        EXPECT_TRUE(isInsistReport(lines()[0])) << lines()[0];
    }
    EXPECT_EQ(0, client.address());
}

TEST_F(TestPortFailure, CloseWithoutConnectionReturnsOneAndSendsNothing) {
    ScriptedPeer peer(PEER);
    answerRequest(peer, REBOOT.size(), REBOOT);
    peer.start();
    ProbeClient fresh;
    EXPECT_EQ(1, fresh.close());
    ProbeClient idle(PEER);
    // The reboot closes its own connection, so both calls to close after it find none: they return
    // 1 without reconnecting or sending a second farewell byte.
    EXPECT_EQ(1, idle.reboot());
    EXPECT_EQ(1, idle.close());
    EXPECT_EQ(1, idle.close());
    EXPECT_TRUE(lines().empty());
    peer.finish();
    EXPECT_EQ(1u, peer.connectionCount());
    EXPECT_BYTES_EQ(TEST_PORT_KEY + REBOOT + bytes("00"), peer.received(0));
}

// ---- The key setting --------------------------------------------------------------------

TEST_F(TestPortFailure, KeyOfTheWrongLengthIsRefusedWithoutShowingIt) {
    // The lengths are 16, 0 and 42, against the 41 required. An empty setting counts as a wrong
    // key and not as no setting.
    for (const char *key : {"secret-key-value", "", "0123456789012345678901234567890123456789AB"}) {
        SCOPED_TRACE(testing::Message() << "key of " << strlen(key) << " bytes");
        printed.clear();
        ScopedEnv env("KX_TEST_KEY", key);
        ScriptedPeer peer(PEER);  // expects no connection at all
        peer.start();
        CaptureStdout();
        ProbeClient client;
        EXPECT_EQ(0, client.open(PEER));
        std::string out = GetCapturedStdout();
        ASSERT_EQ(1u, lines().size());
        EXPECT_NE(std::string::npos, lines()[0].find("KX_TEST_KEY")) << lines()[0];
        // Searching for an empty string succeeds at position 0, so the check would fail for the
        // empty key.
        if (*key != 0) {
            EXPECT_EQ(std::string::npos, lines()[0].find(key)) << lines()[0];
            EXPECT_EQ(std::string::npos, out.find(key)) << out;
        }
        EXPECT_EQ(0, client.connection());
        peer.finish();
    }
}

TEST_F(TestPortFailure, KeyOverrideIsWhatGoesOnTheWire) {
    // Ten digits, 26 lower-case letters and 5 capitals: exactly 41 characters.
    const char *key = "0123456789abcdefghijklmnopqrstuvwxyzABCDE";
    ASSERT_EQ(41u, strlen(key));
    // The setting must be in place before the client is built, because the constructor already
    // connects and sends the key.
    ScopedEnv env("KX_TEST_KEY", key);
    ScriptedPeer peer(PEER);
    answerRequest(peer, REBOOT.size(), REBOOT);
    peer.start();
    ProbeClient client(PEER);
    EXPECT_EQ(1, client.reboot());
    peer.finish();
    EXPECT_BYTES_EQ(key + REBOOT + bytes("00"), peer.received(0));
    EXPECT_TRUE(lines().empty());
}

}  // namespace
