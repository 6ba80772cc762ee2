// The bytes of every plain request of the test-port client, pinned with literal fixtures:
// per connection the key string, the framed request (length word, record), then after
// the framed reply the farewell byte 00 and the end of the connection.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>

#include "client_fixture.h"
#include "kx_settings.h"

using namespace kxtest;

namespace {

struct RequestCase {
    const char *name;
    std::function<int(kx_TestClient &)> call;  // the request; may check what it hands back
    std::string request;                       // length word and record the client sends
    std::string reply;                         // length word and record the peer answers
    int result;
};

void PrintTo(const RequestCase &c, std::ostream *out) { *out << c.name; }

// Caller-side buffers, refilled with a marker before each use.
char address[8];
char version[260];
char rxbuf[8];
int serialResult;

// A serial pass-through call into rxbuf and serialResult, marked beforehand.
int serialInto(kx_TestClient &c, int port, int command, int txlen, const char *tx, int rxlen,
               bool withBuffer) {
    // 'z' is 0x7a, the value expected in the bytes behind a short reply; 77 is none of the results
    // the rows expect, so a call that stores nothing is noticed.
    memset(rxbuf, 'z', sizeof rxbuf);
    serialResult = 77;
    // The cast is needed because serial takes the transmit buffer as plain char *. Without
    // withBuffer a null receive buffer goes in, which is accepted when rxlen is 0.
    return c.serial(&serialResult, port, command, txlen, (char *)tx, rxlen,
                    withBuffer ? rxbuf : nullptr);
}

std::vector<RequestCase> requestCases() {
    // 31 characters plus a NUL fill a 32-byte field. name32 would be refused with a password
    // present, but without one both fields are sent empty, so its length does not matter. The
    // lambdas that use these strings copy them, since they run after this function has returned.
    const std::string name31(31, 'u'), password31(31, 'p'), name32(32, 'u');
    // The type word here is 0 while the requests answered with it carry types from 9 to 15, so the
    // rows that use it also pin that the client does not compare the reply's type with its own.
    const std::string headOnlyReply = bytes("00 00 00 08  00 00 00 00 00 00 00 00");
    return {
        {"GetVersionString",
         [](kx_TestClient &c) {
             // The marker leaves no zero byte behind, so the comparison passes only if the
             // client's copy ends the string. The reply's length d4 is 212: 8 bytes of head and
             // 204 of text, here 6 characters and 198 zeros.
             memset(version, '#', sizeof version);
             int ok = c.getVersionString(version);
             EXPECT_STREQ("kx 2.1", version);
             return ok;
         },
         bytes("00 00 00 08  00 00 00 00 00 00 00 00"),
         bytes("00 00 00 d4  00 00 00 00 00 00 00 00  6b 78 20 32 2e 31") + zeros(198), 1},
        {"VersionWithoutNulIsCutTo200",
         [](kx_TestClient &c) {
             // 201 characters and three of padding fill the 204 bytes without a NUL. Exactly 200
             // must come through, with a terminator the client adds; otherwise the string would
             // run on into the marker.
             memset(version, '#', sizeof version);
             int ok = c.getVersionString(version);
             EXPECT_EQ(std::string(200, 'V'), std::string(version));
             return ok;
         },
         bytes("00 00 00 08  00 00 00 00 00 00 00 00"),
         bytes("00 00 00 d4  00 00 00 00 00 00 00 00") + std::string(201, 'V') + "pad", 1},
        {"Reboot", [](kx_TestClient &c) { return c.reboot(); },
         bytes("00 00 00 08  00 00 00 01 00 00 00 00"),
         bytes("00 00 00 08  00 00 00 01 00 00 00 00"), 1},
        {"GetUptime", [](kx_TestClient &c) { return c.getUptime(); },
         bytes("00 00 00 08  00 00 00 02 00 00 00 00"),
         bytes("00 00 00 0c  00 00 00 02 00 00 00 00  00 01 51 80"), 86400},
        {"GetExtendedCount", [](kx_TestClient &c) { return c.getExtendedCount(); },
         bytes("00 00 00 08  00 00 00 03 00 00 00 00"),
         bytes("00 00 00 0c  00 00 00 03 00 00 00 00  00 00 00 05"), 5},
        {"GetExtendedValue", [](kx_TestClient &c) { return c.getExtendedValue(7); },
         bytes("00 00 00 0c  00 00 00 04 00 00 00 00  00 00 00 07"),
         bytes("00 00 00 0c  00 00 00 04 00 00 00 00  ff ff ff fe"), -2},
        {"Debug", [](kx_TestClient &c) { return c.debug(); },
         bytes("00 00 00 08  00 00 00 09 00 00 00 00"), headOnlyReply, 1},
        {"StopUpdate", [](kx_TestClient &c) { return c.stopUpdate(); },
         bytes("00 00 00 08  00 00 00 0a 00 00 00 00"), headOnlyReply, 1},
        {"StartUpdate", [](kx_TestClient &c) { return c.startUpdate(); },
         bytes("00 00 00 08  00 00 00 0b 00 00 00 00"), headOnlyReply, 1},
        {"GetEthernetAddress",
         [](kx_TestClient &c) {
             // The reply carries 8 bytes after its head but an address has 6: ab cd must not be
             // copied, which the last two marker bytes show.
             memset(address, '#', sizeof address);
             int ok = c.getEthernetAddress(address);
             EXPECT_BYTES_EQ(bytes("00 c0 ff ee 12 34") + "##", std::string(address, 8));
             return ok;
         },
         bytes("00 00 00 10  00 00 00 05 00 00 00 00  00 00 00 00 00 00 00 00"),
         bytes("00 00 00 10  00 00 00 05 00 00 00 00  00 c0 ff ee 12 34 ab cd"), 1},
        {"GetActiveEthernetPort", [](kx_TestClient &c) { return c.getActiveEthernetPort(); },
         bytes("00 00 00 08  00 00 00 07 00 00 00 00"),
         bytes("00 00 00 0c  00 00 00 07 00 00 00 00  00 00 00 02"), 2},
        {"SetActiveEthernetPort", [](kx_TestClient &c) { return c.setActiveEthernetPort(3); },
         bytes("00 00 00 0c  00 00 00 06 00 00 00 00  00 00 00 03"),
         bytes("00 00 00 08  00 00 00 06 00 00 00 00"), 1},
        {"SetNotify",
         [](kx_TestClient &c) {
             // The four bytes go out in this order. 5000 becomes 00 00 13 88, and the two type
             // words follow in argument order; the cast turns the unsigned constant 0x80000001
             // into an int with its top bit set.
             const char to[4] = {127, 0, 0, 9};
             return c.setNotify(to, 5000, (int)0x80000001, 2);
         },
         bytes("00 00 00 18  00 00 00 0d 00 00 00 00  7f 00 00 09  00 00 13 88"
               "  80 00 00 01  00 00 00 02"),
         headOnlyReply, 1},
        {"SetNotifyWithoutAddressOrTypes",
         [](kx_TestClient &c) { return c.setNotify(nullptr, 1234, 0, 0); },
         bytes("00 00 00 18  00 00 00 0d 00 00 00 00  00 00 00 00  00 00 04 d2"
               "  00 00 00 00  00 00 00 00"),
         headOnlyReply, 1},
        {"SetWebPassword", [](kx_TestClient &c) { return c.setWebPassword("admin", "s3cret"); },
         bytes("00 00 00 48  00 00 00 0e 00 00 00 00  61 64 6d 69 6e") + zeros(27) +
             bytes("73 33 63 72 65 74") + zeros(26),
         headOnlyReply, 1},
        {"SetWebPasswordOf31Characters",
         [=](kx_TestClient &c) { return c.setWebPassword(name31.c_str(), password31.c_str()); },
         bytes("00 00 00 48  00 00 00 0e 00 00 00 00") + name31 + zeros(1) + password31 + zeros(1),
         headOnlyReply, 1},
        {"SetWebPasswordWithoutPasswordSendsBothEmpty",
         [](kx_TestClient &c) { return c.setWebPassword("admin", nullptr); },
         bytes("00 00 00 48  00 00 00 0e 00 00 00 00") + zeros(64), headOnlyReply, 1},
        {"SetWebPasswordWithoutNameSendsBothEmpty",
         [](kx_TestClient &c) { return c.setWebPassword(nullptr, "s3cret"); },
         bytes("00 00 00 48  00 00 00 0e 00 00 00 00") + zeros(64), headOnlyReply, 1},
        {"SetWebPasswordLongNameWithoutPasswordSendsBothEmpty",
         [=](kx_TestClient &c) { return c.setWebPassword(name32.c_str(), nullptr); },
         bytes("00 00 00 48  00 00 00 0e 00 00 00 00") + zeros(64), headOnlyReply, 1},
        {"DisableTask", [](kx_TestClient &c) { return c.disableTask("tSnmpd"); },
         bytes("00 00 01 08  00 00 00 0f 00 00 00 00  74 53 6e 6d 70 64") + zeros(250),
         headOnlyReply, 1},
        {"DisableTaskCutsALongNameTo255",
         [](kx_TestClient &c) { return c.disableTask(std::string(300, 't').c_str()); },
         bytes("00 00 01 08  00 00 00 0f 00 00 00 00") + std::string(255, 't') + zeros(1),
         headOnlyReply, 1},
        {"Serial",
         [](kx_TestClient &c) {
             // The record is a fixed 8192 bytes: 8 of head, six words (24) and a payload area of
             // 8160, so 3 bytes of text are followed by 8157 zeros. In the reply the words with
             // both lengths hold ff and do not count; the 4 bytes asked for are copied out of the
             // 6 sent, and 0x2a arrives as result 42.
             int ok = serialInto(c, 2, 0x31, 3, "abc", 4, true);
             EXPECT_EQ(42, serialResult);
             EXPECT_BYTES_EQ(bytes("10 20 30 40 7a 7a 7a 7a"), std::string(rxbuf, 8));
             return ok;
         },
         bytes("00 00 20 00  00 00 00 08 00 00 00 00  00 00 00 00  00 00 00 02  00 00 00 31"
               "  00 00 00 03  00 00 00 04  00 00 00 00  61 62 63") + zeros(8157),
         bytes("00 00 20 00  00 00 00 08 00 00 00 00  00 00 00 2a  00 00 00 02  00 00 00 31"
               "  ff ff ff ff  ff ff ff ff  00 00 00 00  10 20 30 40 50 60") + zeros(8154), 1},
        {"SerialWithEmptyPayload",
         [](kx_TestClient &c) {
             // ff ff ff fd is read as a signed number, -3, and still counts as a successful
             // exchange: the call's own return value is 1. With rxlen 2 the third byte, 03, stays
             // behind.
             int ok = serialInto(c, 1, 7, 0, nullptr, 2, true);
             EXPECT_EQ(-3, serialResult);
             EXPECT_BYTES_EQ(bytes("01 02 7a 7a 7a 7a 7a 7a"), std::string(rxbuf, 8));
             return ok;
         },
         bytes("00 00 20 00  00 00 00 08 00 00 00 00  00 00 00 00  00 00 00 01  00 00 00 07"
               "  00 00 00 00  00 00 00 02  00 00 00 00") + zeros(8160),
         bytes("00 00 20 00  00 00 00 08 00 00 00 00  ff ff ff fd") + zeros(20) +
             bytes("01 02 03") + zeros(8157), 1},
        {"SerialWantingNoReplyStillGivesTheResult",
         [](kx_TestClient &c) {
             int ok = serialInto(c, 0, 0, 0, nullptr, 0, false);
             EXPECT_EQ(5, serialResult);
             return ok;
         },
         bytes("00 00 20 00  00 00 00 08") + zeros(8188),
         bytes("00 00 20 00  00 00 00 08 00 00 00 00  00 00 00 05") + zeros(8180), 1},
    };
}

class Request : public ClientTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(Request, GoesOnTheWireAsFixedAndReturnsTheReply) {
    const RequestCase &c = GetParam();
    ScriptedPeer peer(PEER);
    answerRequest(peer, c.request.size(), c.reply);
    peer.start();
    ProbeClient client(PEER);
    EXPECT_EQ(c.result, c.call(client));
    // The request has closed its connection by itself. The farewell follows the reply, so what the
    // peer received is compared after finish and not right after the call.
    EXPECT_EQ(0, client.connection());
    peer.finish();
    EXPECT_BYTES_EQ(TEST_PORT_KEY + c.request + bytes("00"), peer.received(0));
    EXPECT_TRUE(lines().empty());
}

INSTANTIATE_TEST_SUITE_P(TestPort, Request, testing::ValuesIn(requestCases()),
                         [](const testing::TestParamInfo<RequestCase> &info) {
                             return std::string(info.param.name);
                         });

using TestPortExchange = ClientTest;

TEST_F(TestPortExchange, KeyIs41BytesWithoutNul) {
    EXPECT_EQ(41u, TEST_PORT_KEY.size());
    EXPECT_EQ(41, kx_testKey.length);
}

TEST_F(TestPortExchange, TwoRequestsMakeTwoConnections) {
    ScriptedPeer peer(PEER);
    // 12 is the length word plus the 8-byte record, without the key. 0x3c in the second reply is
    // the uptime of 60.
    answerRequest(peer, 12, bytes("00 00 00 08  00 00 00 01 00 00 00 00"));
    answerRequest(peer, 12, bytes("00 00 00 0c  00 00 00 02 00 00 00 00  00 00 00 3c"));
    peer.start();
    ProbeClient client(PEER);
    EXPECT_EQ(1, client.reboot());
    EXPECT_EQ(60, client.getUptime());
    peer.finish();
    ASSERT_EQ(2u, peer.connectionCount());
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 08  00 00 00 01 00 00 00 00  00"),
                    peer.received(0));
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 08  00 00 00 02 00 00 00 00  00"),
                    peer.received(1));
    EXPECT_EQ(peer.address(), client.address());
}

// The packet-counter reply stays in the client: the returned arrays point into it.
TEST_F(TestPortExchange, PacketCountersPassNumPortsThroughAndPointIntoTheReply) {
    // The 16-byte head: type 0x10, a zero word, the port count 0x1f4 (500) and a filler word that
    // must not show up in the counters.
    const std::string head = bytes("00 00 00 10 00 00 00 00  00 00 01 f4  ee ee ee ee");
    // One counter is two big-endian words, high before low, so these 16 bytes are the first two
    // counters: high 1 and low 2, then high 0 and low -1.
    const std::string good = bytes("00 00 00 01 00 00 00 02  00 00 00 00 ff ff ff ff");
    const std::string bad = bytes("00 00 00 00 00 00 00 07");
    const std::string lastBad = bytes("00 00 00 09 00 00 00 0a");
    // Each table has 384 counters of 8 bytes, 3072 in all; the zeros make up what the literals
    // leave. 16 + 3072 + 3072 = 6160, which is 0x1810, the length word sent below.
    const std::string reply = head + good + zeros(3072 - 16) + bad + zeros(3072 - 16) + lastBad;
    ASSERT_EQ(6160u, reply.size());
    ScriptedPeer peer(PEER);
    answerRequest(peer, 12, bytes("00 00 18 10") + reply);
    peer.start();
    ProbeClient client(PEER);
    kx_int64 *goodCounts = nullptr, *badCounts = nullptr;
    EXPECT_EQ(500, client.getPacketCounters(&goodCounts, &badCounts));  // > 384, unchecked
    ASSERT_NE(nullptr, goodCounts);
    ASSERT_NE(nullptr, badCounts);
    // The memory still holds the bytes as they came, yet high and low give ordinary numbers, so
    // any change of byte order has to happen when a field is read and not in the buffer.
    EXPECT_BYTES_EQ(good, std::string((const char *)goodCounts, 16));
    EXPECT_EQ(1, goodCounts[0].high);
    EXPECT_EQ(2, goodCounts[0].low);
    EXPECT_EQ(-1, goodCounts[1].low);
    EXPECT_EQ(7, badCounts[0].low);
    // Entry 383 is the last: it starts at 16 + 3072 + 383 * 8 = 6152, so its 8 bytes end exactly
    // at the end of the reply, at 6160.
    EXPECT_EQ(9, badCounts[383].high);
    EXPECT_EQ(10, badCounts[383].low);
    peer.finish();
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 08  00 00 00 10 00 00 00 00  00"),
                    peer.received(0));
}

}  // namespace
