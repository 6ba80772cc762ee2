// The jw port-state exchange: one 60-byte request on the connection the caller opened,
// a length word and that many bytes of 60-byte records back, the connection left open.
#include <gtest/gtest.h>
#include <string.h>

#include "client_fixture.h"

using namespace kxtest;

namespace {

const std::string JW_REQUEST = bytes("00 00 00 3c  00 00 00 24") + zeros(56);

// Two port states: type, xbar, port, uptime, good low/high, bad low/high, timeouts,
// illegal symbols, missed beats, bad routes, dead routes, port state, control.
const std::string STATE_A = bytes(
    "00 00 00 24  00 00 00 01  00 00 00 01  00 00 00 63"
    "00 00 00 11  00 00 00 22  00 00 00 33  00 00 00 44"
    "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 05  00 00 00 00  00 00 00 00  00 00 00 00");
const std::string STATE_B = bytes(
    "00 00 00 24  00 00 00 01  00 00 00 02  00 00 00 63"
    "ff ff ff ff  00 00 00 01  00 00 00 00  00 00 00 00"
    "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");

// A port state whose only non-zero field is bad_routes.
std::string withBadRoutes(const char *hex) { return zeros(44) + bytes(hex) + zeros(12); }

class JwRequest : public ClientTest {
protected:
    // One connection: the jw request, then the reply; the test's close() ends it.
    void serve(const std::string &reply) {
        peer.connection()
            .readBytes(TEST_PORT_KEY.size() + JW_REQUEST.size())
            .write(reply)
            .readUntilEof();
    }
    void expectEachConnectionCarriedOneRequest() {
        peer.finish();
        for (size_t i = 0; i < peer.connectionCount(); i++)
            EXPECT_BYTES_EQ(TEST_PORT_KEY + JW_REQUEST + bytes("00"), peer.received(i));
    }
    ScriptedPeer peer{PEER};
    ProbeClient client;
};

struct CountCase {
    const char *name;
    std::string reply;  // length word and records
    int count;          // records taken, 0 when refused
    int stateA;         // index of STATE_A among them
};

void PrintTo(const CountCase &c, std::ostream *out) { *out << c.name; }

std::vector<CountCase> countCases() {
    return {
        {"Length130IsTwoRecords", bytes("00 00 00 82") + STATE_A + STATE_B, 2, 0},
        {"Length59IsNoRecord", bytes("00 00 00 3b"), 0, 0},
        {"Length0IsNoRecord", bytes("00 00 00 00"), 0, 0},
        {"256RecordsFit", bytes("00 00 3c 00") + zeros(255 * 60) + STATE_A, 256, 255},
        {"257RecordsAreRefusedUnread", bytes("00 00 3c 3c"), 0, 0},
    };
}

class JwCount : public JwRequest, public testing::WithParamInterface<CountCase> {};

TEST_P(JwCount, PacketCountersTakeTheWholeRecordsOrFailTheirInsist) {
    serve(GetParam().reply);
    peer.start();
    ASSERT_EQ(1, client.open(PEER));
    kx_int64 good[JW_MAX_PORTS], bad[JW_MAX_PORTS];
    memset(good, 0x5a, sizeof good);
    memset(bad, 0x5a, sizeof bad);
    int n = client.jw_getPacketCounters(good, bad);
    EXPECT_EQ(GetParam().count, n);
    EXPECT_GT(client.connection(), 0);  // left open, no farewell yet
    if (n == 0) {
        ASSERT_EQ(1u, lines().size());
        EXPECT_TRUE(isInsistReport(lines()[0])) << lines()[0];
        EXPECT_EQ(0x5a5a5a5a, good[0].high);
    } else {
        EXPECT_TRUE(lines().empty());
        // The record puts the low half first; kx_int64 the high half.
        int a = GetParam().stateA;
        EXPECT_BYTES_EQ(bytes("00 00 00 22 00 00 00 11"), std::string((char *)&good[a], 8));
        EXPECT_BYTES_EQ(bytes("00 00 00 44 00 00 00 33"), std::string((char *)&bad[a], 8));
        if (n == 2) {
            EXPECT_EQ(1, good[1].high);
            EXPECT_EQ(-1, good[1].low);
            EXPECT_EQ(0x5a5a5a5a, good[2].high);  // nothing written past the records
        }
    }
    EXPECT_EQ(1, client.close());
    expectEachConnectionCarriedOneRequest();
}

INSTANTIATE_TEST_SUITE_P(TestPort, JwCount, testing::ValuesIn(countCases()),
                         [](const testing::TestParamInfo<CountCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(JwRequest, InvalidRoutesWithoutPortOnlyProvesTheSwitchAnswered) {
    serve(bytes("00 00 00 78") + STATE_A + STATE_B);
    peer.start();
    int invalidRoutes[JW_MAX_PORTS];
    for (int &r : invalidRoutes)
        r = 9;
    ASSERT_EQ(1, client.open(PEER));
    EXPECT_EQ(1, client.jw_getInvalidRoutes(invalidRoutes, nullptr));
    for (int r : invalidRoutes)
        ASSERT_EQ(9, r);
    EXPECT_TRUE(lines().empty());
    client.close();
    expectEachConnectionCarriedOneRequest();
}

TEST_F(JwRequest, InvalidRoutesReportOneChangedPortPerCallLowestFirst) {
    const std::string reply = bytes("00 00 00 f0") + withBadRoutes("00 00 00 00") +
                              withBadRoutes("00 00 00 05") + withBadRoutes("00 00 00 00") +
                              withBadRoutes("00 00 00 07");
    for (int i = 0; i < 3; i++)
        serve(reply);
    peer.start();
    int invalidRoutes[JW_MAX_PORTS] = {0};
    int port = -1;
    ASSERT_EQ(1, client.open(PEER));
    EXPECT_EQ(1, client.jw_getInvalidRoutes(invalidRoutes, &port));
    EXPECT_EQ(1, port);
    EXPECT_EQ(5, invalidRoutes[1]);
    EXPECT_EQ(0, invalidRoutes[3]);  // found by the next call
    ASSERT_EQ(1, client.open(PEER));
    EXPECT_EQ(1, client.jw_getInvalidRoutes(invalidRoutes, &port));
    EXPECT_EQ(3, port);
    EXPECT_EQ(7, invalidRoutes[3]);
    ASSERT_EQ(1, client.open(PEER));
    EXPECT_EQ(0, client.jw_getInvalidRoutes(invalidRoutes, &port));  // nothing changed
    EXPECT_EQ(3, port);
    EXPECT_TRUE(lines().empty());  // no change is no failure
    client.close();
    EXPECT_EQ(std::vector<int>({0, 5, 0, 7, 0}), std::vector<int>(invalidRoutes, invalidRoutes + 5));
    expectEachConnectionCarriedOneRequest();
}

// Each request closes its connection, so a jw request after one finds none. Both the
// port-state request and the caller's check of the record count report.
TEST_F(JwRequest, AfterARequestClosedTheConnectionItFailsItsInsist) {
    const std::string reboot = bytes("00 00 00 08  00 00 00 01 00 00 00 00");
    answerRequest(peer, reboot.size(), reboot);
    peer.start();
    ASSERT_EQ(1, client.open(PEER));
    ASSERT_EQ(1, client.reboot());
    kx_int64 good[JW_MAX_PORTS], bad[JW_MAX_PORTS];
    int invalidRoutes[JW_MAX_PORTS] = {0};
    int port = -1;
    EXPECT_EQ(0, client.jw_getPacketCounters(good, bad));
    EXPECT_EQ(0, client.jw_getInvalidRoutes(invalidRoutes, &port));
    EXPECT_EQ(-1, port);
    ASSERT_EQ(4u, lines().size());
    for (const std::string &line : lines())
        EXPECT_TRUE(isInsistReport(line)) << line;
    peer.finish();
    EXPECT_EQ(1u, peer.connectionCount());
    EXPECT_BYTES_EQ(TEST_PORT_KEY + reboot + bytes("00"), peer.received(0));
}

}  // namespace
