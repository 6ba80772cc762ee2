// The faults that cut a connection at a byte count (close-after-received=N,
// stall-after-received=N, close-after-sent=N, stall-after-sent=N): which requests they
// apply to, and what a client of each TCP service meets on the wire, pinned with literal
// bytes. Their mistakes in scenario files are among those of scenario_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "Scenario.h"
#include "hex.h"
#include "kx_defines.h"
#include "raw_exchange.h"
#include "simulator.h"
#include "temp_dir.h"

using namespace swsim;
using kxtest::bytes;
using kxtest::hex;

namespace {

TEST(CutScenario, EveryTcpServiceTakesThemAndTheSentSideMayNameACode) {
    std::vector<SwitchConfig> switches;
    std::string error;
    ASSERT_TRUE(parseScenario("switch 127.0.0.2\nfault test-port close-after-sent=6 2\n"
                              "fault test-port stall-after-received=0\n"
                              "fault web stall-after-sent=12\nfault flash-loader "
                              "close-after-received=268435456\nfault mcu-loader "
                              "stall-after-received=46\n",
                              "s", &switches, &error))
        << error;
    const FaultList &testPort = switches[0].faults[testPortService];
    EXPECT_EQ("close-after-sent=6 2", testPort.forCode(2)->text());
    EXPECT_EQ(nullptr, testPort.forCode(3));
    EXPECT_EQ("stall-after-received=0", testPort.beforeRequest()->text());
    EXPECT_EQ("stall-after-sent=12", switches[0].faults[webService].all()[0].text());
}

const std::string testKey = "KX test port v1: workstation diagnostics.";
const std::string flashKey = "KX flash loader v1: images.";
const std::string uptimeRequest = bytes("00 00 00 08 | 00 00 00 02 00 00 00 00");
const std::string flashExchange =
    flashKey + bytes("00 00 00 00 | 00 01 00 00 | 00 00 00 06 | DE AD BE EF CA FE");

class Cuts : public testing::Test {
protected:
    kxtest::Simulator sim{{},
                          "switch 127.0.0.2\nuptime 1234 frozen\n"
                          "fault test-port close-after-sent=6 2\n"
                          "switch 127.0.0.3\nuptime 1234 frozen\n"
                          "fault test-port stall-after-sent=6\n"
                          "switch 127.0.0.4\nfault test-port close-after-received=45\n"
                          "switch 127.0.0.5\nfault test-port stall-after-received=45\n"
                          "fault web close-after-sent=12\n"
                          "switch 127.0.0.6\nfault web stall-after-sent=12\n"
                          "fault flash-loader close-after-sent=20\n"
                          "switch 127.0.0.7\nfault web close-after-received=10\n"
                          "fault flash-loader close-after-received=31\n"
                          "switch 127.0.0.8\nfault flash-loader stall-after-received=27\n"};
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }
    std::string record(const std::string &name) {
        return kxtest::readFile(sim.recordDir() + "/" + name);
    }
};

// What the client got back and whether the switch ended its side: a stalled switch keeps
// the connection open, so its exchanges wait only a short while for more.
struct WireCase {
    const char *address;
    int port;
    std::string request;
    std::string reply;
    bool ended;
};

TEST_F(Cuts, AnswersAreCutAtTheirPointAndEndOrStallAsTheKindSays) {
    const WireCase cases[] = {
        // close-after-sent=6 on code 2: the length word and two bytes of the record.
        {"127.0.0.2", KX_TEST_PORT, testKey + uptimeRequest, bytes("00 00 00 0c 00 00"), true},
        // ... while a request of another code is answered whole.
        {"127.0.0.2", KX_TEST_PORT, testKey + bytes("00 00 00 08 | 00 00 00 03 00 00 00 00"),
         bytes("00 00 00 0c | 00 00 00 03 00 00 00 00 | 00 00 00 00"), false},
        {"127.0.0.3", KX_TEST_PORT, testKey + uptimeRequest, bytes("00 00 00 0c 00 00"), false},
        {"127.0.0.4", KX_TEST_PORT, testKey + uptimeRequest, "", true},
        {"127.0.0.5", KX_TEST_PORT, testKey + uptimeRequest, "", false},
        {"127.0.0.5", KX_WEB_PORT, "GET / HTTP/1.0\r\n", "HTTP/1.0 200", true},
        {"127.0.0.6", KX_WEB_PORT, "GET / HTTP/1.0\r\n", "HTTP/1.0 200", false},
        {"127.0.0.7", KX_WEB_PORT, "GET / HTTP/1.0\r\n", "", true},
        {"127.0.0.6", KX_FLASH_PORT, flashExchange, "flash loader: 6 byte", true},
        {"127.0.0.7", KX_FLASH_PORT, flashExchange, "", true},
        {"127.0.0.8", KX_FLASH_PORT, flashExchange, "", false},
    };
    for (const WireCase &c : cases) {
        kxtest::Exchange e = kxtest::exchange(c.address, c.port, c.request, c.ended ? 3000 : 300);
        EXPECT_EQ(hex(c.reply), hex(e.text)) << c.address << ":" << c.port;
        EXPECT_EQ(c.ended, e.ended) << c.address << ":" << c.port;
    }
}

// A close drains what still arrives, so the record holds all of it; a stall reads no byte
// past its point.
TEST_F(Cuts, ACloseStillTakesTheRestAndAStallReadsNoFurther) {
    kxtest::exchange("127.0.0.4", KX_TEST_PORT, testKey + uptimeRequest);
    kxtest::exchange("127.0.0.5", KX_TEST_PORT, testKey + uptimeRequest, 300);
    kxtest::exchange("127.0.0.7", KX_FLASH_PORT, flashExchange);
    kxtest::exchange("127.0.0.8", KX_FLASH_PORT, flashExchange, 300);
    sim.stop();
    EXPECT_EQ(hex(testKey + uptimeRequest), hex(record("127.0.0.4-test-port-1.bin")));
    EXPECT_EQ(hex(testKey + bytes("00 00 00 08")), hex(record("127.0.0.5-test-port-1.bin")));
    EXPECT_EQ(hex(flashExchange), hex(record("127.0.0.7-flash-loader-1.bin")));
    EXPECT_EQ(flashKey, record("127.0.0.8-flash-loader-1.bin"));
}

}  // namespace
