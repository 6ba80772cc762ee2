// swsim as a running program: its ready line and setup errors, and what a client sees on
// the wire of the test port (key check, framing, every fault mode, link test, jw replies,
// reboot downtime, record files), pinned with literal bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "hex.h"
#include "kx_defines.h"
#include "raw_exchange.h"
#include "simulator.h"
#include "temp_dir.h"

using kxtest::bytes;
using kxtest::hex;
using kxtest::RawConnection;
using kxtest::Simulator;
using kxtest::SimulatorSetup;

namespace {

// The 41 bytes that open a connection, sent without a length word or a closing zero byte, directly
// in front of the first request.
const std::string testKey = "KX test port v1: workstation diagnostics.";

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits (at most 5 s) until swsim has printed text.
bool printed(const Simulator &sim, const std::string &text) {
    // 500 rounds of 10 ms. The simulator is a program of its own, so its output may lag behind
    // what a client has already seen on the wire.
    for (int i = 0; i < 500; i++) {
        if (sim.output().find(text) != std::string::npos)
            return true;
        sleepMs(10);
    }
    return false;
}

// A length word of 8, which does not count itself, then request code 2 and a zero word.
const char *uptimeRequest = "00 00 00 08 00 00 00 02 00 00 00 00";

// ---- One simulator for most of the wire tests -------------------------------------------

const char *scenario =
    "switch 127.0.0.2\n"
    "uptime 1234 frozen\n"
    "switch 127.0.0.3 jw\n"
    "uptime 99 frozen\n"
    "ports 2\n"
    "good 1 0x100000005\n"
    "bad-routes 1 7\n"
    "switch 127.0.0.4\n"  // used by the record test alone
    "uptime 1234 frozen\n"
    "switch 127.0.0.10\nfault test-port refuse\n"
    "switch 127.0.0.11\nuptime 1234 frozen\nfault test-port close-after-key\n"
    "switch 127.0.0.12\nuptime 1234 frozen\nfault test-port close-before-reply\n"
    "switch 127.0.0.13\nuptime 1234 frozen\nfault test-port close-mid-reply\n"
    "switch 127.0.0.14\nuptime 1234 frozen\nfault test-port wrong-length=8 2\n"
    "switch 127.0.0.15\nuptime 1234 frozen\nfault test-port extra-bytes\n"
    "switch 127.0.0.16\nuptime 1234 frozen\nfault test-port stall\n"
    "switch 127.0.0.17\nuptime 1234 frozen\nfault test-port wrong-length\n"
    "switch 127.0.0.18\nuptime 1234 frozen\nfault test-port extra-bytes=2 12\n"
    "switch 127.0.0.20\nuptime 50 frozen\nreboot-downtime 1\n";

class Wire : public testing::Test {
protected:
    static void SetUpTestSuite() { sim = new Simulator({"-v"}, scenario); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    // Checked before each test, since an ASSERT in the suite-wide setup would not carry the
    // simulator's error text to the tests that depend on it.
    void SetUp() override { ASSERT_TRUE(sim->ready()) << sim->errors(); }

    static Simulator *sim;
};

Simulator *Wire::sim = nullptr;

}  // namespace

TEST_F(Wire, ReadyLineCountsTheSwitches) {
    // With -v more lines follow, so the first one is cut out. If there is no line break yet, npos
    // + 1 wraps to 0 and the empty string fails the comparison.
    EXPECT_EQ(sim->output().substr(0, sim->output().find('\n') + 1), "swsim ready: 13 switches\n");
}

TEST_F(Wire, OneFramedRequestOneFramedReply) {
    RawConnection client("127.0.0.2", KX_TEST_PORT);
    ASSERT_TRUE(client.connected());
    client.send(testKey + bytes(uptimeRequest));
    // Length 12, code 2, a zero word and the uptime: 1234 is 0x4d2.
    EXPECT_EQ(hex(client.read(16)), "00 00 00 0c 00 00 00 02 00 00 00 00 00 00 04 d2");
    bool ended;
    EXPECT_EQ(client.readUntilQuiet(200, &ended), "");
    EXPECT_FALSE(ended);  // the switch waits for the farewell byte and the close
}

TEST_F(Wire, WrongKeyOrUnsupportedRequestEndsWithoutReply) {
    const struct {
        const char *address;
        std::string sent;
    } cases[] = {
        {"127.0.0.2", "KX test port v1: workstation diagnostics!" + bytes(uptimeRequest)},
        {"127.0.0.2", testKey + bytes("00 00 00 08 00 00 00 24 00 00 00 00")},  // jw code on kx
        {"127.0.0.3", testKey + bytes("00 00 00 08 00 00 00 10 00 00 00 00")},  // counters on jw
        {"127.0.0.2", testKey + bytes("00 00 20 01 00 00 00 02")},              // length 8193
    };
    for (const auto &c : cases) {
        RawConnection client(c.address, KX_TEST_PORT);
        client.send(c.sent);
        bool ended;
        // The oversized request sends its length and code but no body, so the switch must give up
        // on the length word without waiting for the rest.
        EXPECT_EQ(client.readUntilQuiet(3000, &ended), "") << hex(c.sent);
        EXPECT_TRUE(ended) << hex(c.sent);
    }
}

// The uptime reply is 16 bytes with its length word. close-mid-reply stops after 10 of them,
// wrong-length lowers the length word and shortens the data to match, and extra-bytes adds four ee
// bytes while the length word stays at 12.
TEST_F(Wire, FaultModesAsTheClientSeesThem) {
    const struct {
        const char *address;
        const char *request;
        const char *reply;
        bool ended;  // the switch ended its side of the connection
    } cases[] = {
        {"127.0.0.11", uptimeRequest, "", true},                               // close-after-key
        {"127.0.0.12", uptimeRequest, "", true},                               // close-before-reply
        {"127.0.0.13", uptimeRequest, "00 00 00 0c 00 00 00 02 00 00", true},  // close-mid-reply
        {"127.0.0.14", uptimeRequest, "00 00 00 08 00 00 00 02 00 00 00 00",
         false},                                               // wrong-length=8 2
        {"127.0.0.14", "00 00 00 08 00 00 00 03 00 00 00 00",  // ... not on code 3
         "00 00 00 0c 00 00 00 03 00 00 00 00 00 00 00 00", false},
        {"127.0.0.15", uptimeRequest,  // extra-bytes
         "00 00 00 0c 00 00 00 02 00 00 00 00 00 00 04 d2 ee ee ee ee", false},
        {"127.0.0.16", uptimeRequest, "", false},  // stall
        {"127.0.0.17", uptimeRequest, "00 00 00 08 00 00 00 02 00 00 00 00",
         false},  // wrong-length
        {"127.0.0.17", "00 00 00 08 00 00 00 09 00 00 00 00", "00 00 00 04 00 00 00 09", false},
    };
    for (const auto &c : cases) {
        RawConnection client(c.address, KX_TEST_PORT);
        ASSERT_TRUE(client.connected()) << c.address;
        client.send(testKey + bytes(c.request));
        // Reads exactly as many bytes as the case expects; a surplus is left for the next read,
        // which must find nothing. For an empty reply this asks for zero bytes.
        EXPECT_EQ(hex(client.read(bytes(c.reply).size())), c.reply) << c.address;
        bool ended;
        // The limit is generous where the switch is to close, because the read returns at the
        // close. Where the connection stays open the limit is spent in full, so it is short.
        EXPECT_EQ(hex(client.readUntilQuiet(c.ended ? 3000 : 300, &ended)), "") << c.address;
        EXPECT_EQ(ended, c.ended) << c.address;
    }
    // Outside the table because there is no connection to send on: the connect itself has to fail.
    RawConnection refused("127.0.0.10", KX_TEST_PORT);
    EXPECT_EQ(refused.connectError(), ECONNREFUSED);
}

TEST_F(Wire, LinkTestEchoesEveryMessageWithTheCount) {
    RawConnection client("127.0.0.2", KX_TEST_PORT);
    // Message size 24: header (type 12, xbar 0, mtu 24, received 0, stop 0), 4 payload bytes.
    std::string message =
        bytes("00 00 00 0c 00 00 00 00 00 00 00 18 00 00 00 00 00 00 00 00 a1 b2 c3 d4");
    // The length word 0x18 = 24 precedes the first message alone; the echo comes back without one.
    client.send(testKey + bytes("00 00 00 18") + message);
    // The echo is the message itself with the received word raised from 0 to 1; the payload is
    // unchanged.
    EXPECT_EQ(hex(client.read(24)),
              "00 00 00 0c 00 00 00 00 00 00 00 18 00 00 00 01 00 00 00 00 a1 b2 c3 d4");
    client.send(message + message);  // two at once, without a length word
    // The second echo starts at byte 24 and its received word is 12 bytes further, at 36. It reads
    // 3, as the count runs on over the connection, and the stop word behind it stays 0.
    EXPECT_EQ(hex(client.read(48).substr(36, 8)), "00 00 00 03 00 00 00 00");
}

TEST_F(Wire, LinkTestExtraBytesFollowTheFirstEcho) {
    RawConnection client("127.0.0.18", KX_TEST_PORT);
    // Size 0x14 = 20 is the header alone, a message without payload. Its type 12 is the request
    // code the fault of this switch is limited to.
    std::string message = bytes("00 00 00 0c 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00 00");
    client.send(testKey + bytes("00 00 00 14") + message);
    // 20 bytes of echo and the 2 extra bytes.
    EXPECT_EQ(hex(client.read(22)),
              "00 00 00 0c 00 00 00 00 00 00 00 14 00 00 00 01 00 00 00 00 ee ee");
    bool ended;
    EXPECT_EQ(client.readUntilQuiet(300, &ended), "");
}

TEST_F(Wire, JwPortStatesAreFramedOnceAndTheConnectionStaysOpen) {
    RawConnection client("127.0.0.3", KX_TEST_PORT);
    // Length 0x3c = 60 covers the code word and 56 zero bytes.
    client.send(testKey + bytes("00 00 00 3c 00 00 00 24") + std::string(56, '\0'));
    // One length word for both ports: 0x78 = 120 bytes, two records of 60.
    EXPECT_EQ(hex(client.read(4)), "00 00 00 78");
    std::string records = client.read(120);
    ASSERT_EQ(records.size(), 120u);
    // Record of port 1. 0x63 is the uptime 99, the words 5 and 1 are the good counter 0x100000005
    // with its low half first, and 7 is the bad-routes value.
    EXPECT_EQ(hex(records.substr(60)),
              "00 00 00 24 00 00 00 01 00 00 00 02 00 00 00 63 "
              "00 00 00 05 00 00 00 01 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 "
              "00 00 00 00 00 00 00 01 00 00 00 00");
    bool ended;
    EXPECT_EQ(client.readUntilQuiet(300, &ended), "");
    EXPECT_FALSE(ended);
}

TEST_F(Wire, RebootTakesTheTestPortDownForItsDowntime) {
    {
        RawConnection client("127.0.0.20", KX_TEST_PORT);
        client.send(testKey + bytes("00 00 00 08 00 00 00 01 00 00 00 00"));
        // The reply to the reboot request arrives before the port goes down, so reading it in full
        // is what orders the next check after the reboot.
        EXPECT_EQ(hex(client.read(12)), "00 00 00 08 00 00 00 01 00 00 00 00");
    }
    // The listening socket is gone, not merely slow: a connection is refused at once.
    EXPECT_EQ(RawConnection("127.0.0.20", KX_TEST_PORT).connectError(), ECONNREFUSED);
    bool up = false;
    // Tries for about 5 s, ample for the downtime of 1 s, and stops at the first connection that
    // opens.
    for (int i = 0; i < 50 && !up; i++) {
        sleepMs(100);
        up = RawConnection("127.0.0.20", KX_TEST_PORT).connected();
    }
    ASSERT_TRUE(up);
    RawConnection client("127.0.0.20", KX_TEST_PORT);
    client.send(testKey + bytes(uptimeRequest));
    // The scenario sets 50, but the reboot puts the uptime back to 0, and being frozen it stays
    // there.
    EXPECT_EQ(hex(client.read(16)), "00 00 00 0c 00 00 00 02 00 00 00 00 00 00 00 00");
}

TEST_F(Wire, RecordFileHoldsEveryByteTheSwitchReceived) {
    {
        RawConnection client("127.0.0.4", KX_TEST_PORT);
        client.send(testKey + bytes(uptimeRequest));
        // Waits for the reply before saying farewell, so the exchange runs to its regular end.
        client.read(16);
        client.send(bytes("00"));  // the farewell byte, then the close
    }
    // The line about the close tells that the switch has taken in the last byte; reading the file
    // earlier could miss it. "#1" holds because no other test connects to this switch.
    ASSERT_TRUE(printed(*sim, "127.0.0.4 test-port #1 closed by client\n")) << sim->output();
    std::string recorded = kxtest::readFile(sim->recordDir() + "/127.0.0.4-test-port-1.bin");
    // 41 bytes of key, 12 of request and the farewell byte, 54 in all. The reply is not in the
    // file.
    EXPECT_EQ(hex(recorded),
              "4b 58 20 74 65 73 74 20 70 6f 72 74 20 76 31 3a 20 77 6f 72 6b 73 74 61 74 69 "
              "6f 6e 20 64 69 61 67 6e 6f 73 74 69 63 73 2e "
              "00 00 00 08 00 00 00 02 00 00 00 00 00");
    // Both sizes leave out the length word: 8 for the request and 12 for the reply.
    EXPECT_NE(sim->output().find("127.0.0.4 test-port #1 request 2 KX_TEST_GET_UPTIME, 8 bytes\n"
                                 "127.0.0.4 test-port #1 reply 12 bytes\n"),
              std::string::npos);
}

TEST(WireSetup, ErrorsEndTheProgramBeforeTheReadyLine) {
    const struct {
        std::vector<std::string> args;
        std::string scenario;
        // Null leaves KX_TEST_KEY out of the environment settings passed to the simulator.
        const char *testKeySetting;
        // Compared with the end of the error output, because the scenario path in the last case
        // has a directory in front that differs between runs. The second case passes the address
        // check and fails when listening, so it needs a machine that does not own 10.0.0.1.
        const char *message;
    } cases[] = {
        {{"-s", "10.0.0.1"},
         "",
         nullptr,
         "swsim: 10.0.0.1 (-s 10.0.0.1) is not a host address in 127.0.0.0/8; "
         "use --allow-any-address to bind it anyway\n"},
        {{"--allow-any-address", "-s", "10.0.0.1"},
         "",
         nullptr,
         "swsim: cannot listen on 10.0.0.1:4002: Cannot assign requested address\n"},
        {{"-s", "127.0.0.2"},
         "",
         "too short",
         "swsim: KX_TEST_KEY must be exactly 41 bytes long\n"},
        {{}, "", nullptr, "swsim: no switches to emulate: give -s, --count or a scenario file\n"},
        {{}, "switch 127.0.0.2\nbogus\n", nullptr, "/scenario:2: unknown directive 'bogus'\n"},
    };
    for (const auto &c : cases) {
        SimulatorSetup setup;
        setup.options = c.args;
        setup.scenario = c.scenario;
        if (c.testKeySetting != nullptr)
            setup.env = {std::string("KX_TEST_KEY=") + c.testKeySetting};
        Simulator sim(setup);
        EXPECT_FALSE(sim.ready()) << c.message;
        EXPECT_EQ(sim.stop(), 1) << c.message;
        EXPECT_EQ(sim.output(), "");
        std::string errors = sim.errors();
        // min() keeps the start from wrapping below zero when the output is shorter than the
        // message; the comparison then fails instead of substr() throwing.
        EXPECT_EQ(errors.substr(errors.size() - std::min(errors.size(), strlen(c.message))),
                  c.message);
    }
}

TEST(WireSetup, AThousandSwitchesInOneProcess) {
    Simulator sim({"--count", "1000", "--base", "127.0.1.1"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    EXPECT_EQ(sim.output(), "swsim ready: 1000 switches\n");
    RawConnection last("127.0.4.232", KX_TEST_PORT);
    last.send(testKey + bytes(uptimeRequest));
    // These uptimes are not frozen, so just the length and the code are compared.
    EXPECT_EQ(hex(last.read(8)), "00 00 00 0c 00 00 00 02");
    EXPECT_EQ(RawConnection("127.0.4.233", KX_TEST_PORT).connectError(), ECONNREFUSED);
    // An interrupt is a regular way to end the program and gives exit status 0.
    EXPECT_EQ(sim.stopWith(SIGINT), 0);
}

TEST(WireSetup, TheKeySettingReplacesTheBuiltInKey) {
    // Has to be 41 bytes long like the built-in key, or the simulator would not start.
    const char *otherKey = "another forty-one byte test port key str.";
    SimulatorSetup setup;
    setup.options = {"-s", "127.0.0.2"};
    setup.env = {std::string("KX_TEST_KEY=") + otherKey};
    Simulator sim(setup);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RawConnection builtIn("127.0.0.2", KX_TEST_PORT);
    builtIn.send(testKey + bytes(uptimeRequest));
    bool ended;
    // The built-in key no longer works once another is set: the connection ends without a reply.
    EXPECT_EQ(builtIn.readUntilQuiet(3000, &ended), "");
    EXPECT_TRUE(ended);
    RawConnection configured("127.0.0.2", KX_TEST_PORT);
    configured.send(otherKey + bytes(uptimeRequest));
    EXPECT_EQ(hex(configured.read(8)), "00 00 00 0c 00 00 00 02");
    EXPECT_EQ(sim.stop(), 0);
}
