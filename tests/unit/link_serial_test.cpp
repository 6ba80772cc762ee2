// The link test (one length word, then bare messages echoed back until the stop flag is
// seen after an exchange), the serial exchange's failure, and the hex dump of printBuffer.
#include <gtest/gtest.h>
#include <string.h>

#include "client_fixture.h"

using namespace kxtest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using LinkTest = ClientTest;

// Header fields: type, xbar, mtu, received, stop.
const std::string FIRST_20 = bytes("00 00 00 0c  00 00 00 00  00 00 00 14  00 00 00 00  00 00 00 00");

// The second message is the switch's reply sent back, with only mtu and stop written anew.
TEST_F(LinkTest, HeaderOnlyMessagesRunUntilTheFlagIsSeenAfterAnExchange) {
    ProbeClient client;
    const std::string echo1 = bytes("00 00 00 0c  00 00 00 05  00 00 00 00  00 00 00 01  00 00 00 07");
    const std::string second = bytes("00 00 00 0c  00 00 00 05  00 00 00 14  00 00 00 01  00 00 00 00");
    const std::string echo2 = bytes("00 00 00 0c  00 00 00 05  00 00 00 14  00 00 00 02  00 00 00 00");
    ScriptedPeer peer(PEER);
    peer.connection().readBytes(TEST_PORT_KEY.size()).readUntilEof();
    peer.connection()
        .readBytes(TEST_PORT_KEY.size() + 4 + 20)
        .write(echo1)
        .readBytes(20)
        .call([&] { client.signaled = 1; })  // while the client waits for the second echo
        .write(echo2 + bytes("de ad be ef"))
        .readUntilEof();
    peer.start();
    ASSERT_EQ(1, client.open(PEER));
    ASSERT_EQ(1, client.close());  // idle: the link test connects by itself
    client.signaled = 1;           // a stale flag is lowered when the test starts
    EXPECT_EQ(2, client.testLink(20));
    EXPECT_EQ(1, client.signaled);
    EXPECT_TRUE(lines().empty());
    char after[4];
    EXPECT_EQ(4, client.read(after, 4));  // the connection stays open for the caller
    EXPECT_BYTES_EQ(bytes("de ad be ef"), std::string(after, 4));
    EXPECT_EQ(1, client.close());
    peer.finish();
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00"), peer.received(0));
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 14") + FIRST_20 + second + bytes("00"),
                    peer.received(1));
}

// The payload is the 512-byte pattern from its start: 15 whole times and 492 bytes in a
// message of 8192. It is written anew by each test, whatever the last echo left.
TEST_F(LinkTest, PayloadRepeatsThePatternAndIsRefilledForEachTest) {
    ProbeClient client;
    const std::string echo8192 =
        bytes("00 00 00 0c  00 00 00 00  00 00 20 00  00 00 00 01  00 00 00 00") +
        std::string(8172, '\xaa');
    const std::string echo600 =
        bytes("00 00 00 0c  00 00 00 00  00 00 02 58  00 00 00 09  00 00 00 00") +
        std::string(580, '\xaa');
    ScriptedPeer peer(PEER);
    peer.connection()
        .readBytes(TEST_PORT_KEY.size() + 4 + 8192)
        .call([&] { client.signaled = 1; })
        .write(echo8192)
        .readBytes(4 + 600)
        .call([&] { client.signaled = 1; })
        .write(echo600)
        .readUntilEof();
    peer.start();
    ASSERT_EQ(1, client.open(PEER));
    EXPECT_EQ(1, client.testLink(8192));
    EXPECT_EQ(9, client.testLink(600));  // same connection, a length word of its own
    client.close();
    peer.finish();

    const std::string got = peer.received(0);
    ASSERT_EQ(41u + 4 + 8192 + 4 + 600 + 1, got.size());
    size_t at = TEST_PORT_KEY.size();
    EXPECT_BYTES_EQ(bytes("00 00 20 00  00 00 00 0c  00 00 00 00  00 00 20 00  00 00 00 00  00 00 00 00"),
                    got.substr(at, 24));
    const std::string payload8192 = got.substr(at + 24, 8172);
    at += 24 + 8172;
    EXPECT_BYTES_EQ(bytes("00 00 02 58  00 00 00 0c  00 00 00 00  00 00 02 58  00 00 00 00  00 00 00 00"),
                    got.substr(at, 24));
    const std::string payload600 = got.substr(at + 24, 580);
    for (size_t i = 512; i < payload8192.size(); i++)
        ASSERT_EQ(payload8192[i % 512], payload8192[i]) << "payload byte " << i;
    EXPECT_BYTES_EQ(payload8192.substr(0, 492), payload8192.substr(15 * 512));
    EXPECT_BYTES_EQ(payload8192.substr(0, 580), payload600);
    EXPECT_BYTES_EQ(bytes("00"), got.substr(got.size() - 1));
}

TEST_F(LinkTest, SwitchClosingDuringTheTestFailsItAndLeavesTheConnection) {
    ScriptedPeer peer(PEER);
    peer.connection()
        .readBytes(TEST_PORT_KEY.size() + 4 + 20)
        .write(bytes("00 00 00 0c  00 00 00 00  00 00 00 14  00 00 00 01  00 00 00 00"))
        .close();
    peer.start();
    ProbeClient client(PEER);
    EXPECT_EQ(0, client.testLink(20));
    EXPECT_EQ(std::vector<std::string>({"send / receive failed"}), lines());
    EXPECT_GT(client.connection(), 0);
    EXPECT_EQ(0, client.signaled);
    peer.finish();
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 14") + FIRST_20, peer.received(0));
}

// ---- Serial pass-through failure ----------------------------------------------------------

TEST_F(LinkTest, FailedSerialExchangeLeavesResultAndBufferUntouched) {
    ScriptedPeer peer(PEER);
    answerRequest(peer, 4 + 8192, bytes("00 00 00 08  00 00 00 08 00 00 00 00"));
    peer.start();
    ProbeClient client(PEER);
    int result = 77;
    char rx[4] = {'z', 'z', 'z', 'z'};
    EXPECT_EQ(0, client.serial(&result, 1, 2, 0, nullptr, 4, rx));
    EXPECT_EQ(std::vector<std::string>({"unexpected size 8, expected 8192", "receive failed"}),
              lines());
    EXPECT_EQ(77, result);
    EXPECT_EQ(std::string("zzzz"), std::string(rx, 4));
    peer.finish();
}

// ---- printBuffer ----------------------------------------------------------------------------

TEST_F(LinkTest, PrintBufferDumpsRowsOfSixteenOnStandardOutput) {
    const std::string sixteen = bytes("30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f");
    const std::string row16 = "30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f     "
                              "0 1 2 3 4 5 6 7 8 9 . . . . . . \n";
    struct Case {
        std::string data;
        std::string printed;
    } cases[] = {
        {"", ""},
        {bytes("41 20 7a"), "41 20 7a     A . z \n"},
        {sixteen, row16},
        {sixteen + bytes("ff"), row16 + "ff     . \n"},
        {bytes("00 09 5f 80 61 5a"), "00 09 5f 80 61 5a     . . . . a Z \n"},
    };
    kx_TestClient client;
    for (const Case &c : cases) {
        SCOPED_TRACE(hexDump(c.data));
        std::string data = c.data;
        CaptureStdout();
        client.printBuffer(&data[0], (int)data.size());
        EXPECT_EQ(c.printed, GetCapturedStdout());
    }
    EXPECT_TRUE(lines().empty());  // not through the line printer
}

}  // namespace
