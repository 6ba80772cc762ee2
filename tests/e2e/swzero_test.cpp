// swzero against swsim: the form and the reboot each switch receives, the check of the
// answer page, and how the first failure ends the run, with exact output and status.
#include <gtest/gtest.h>

#include "e2e.h"
#include "hex.h"
#include "test_port.h"

using namespace kxtest;

namespace {

const std::string USAGE = "usage: swzero [switchnames...]\n";
const std::string FORM_POST =
    "POST /change_uc1 HTTP/1.0\r\ncontent-length: 20\r\n\r\nreboot=on&change=all";
// The reboot request (code 1) after the key string, then the farewell byte.
const std::string REBOOT = TEST_PORT_KEY + bytes("00 00 00 08  00 00 00 01 00 00 00 00  00");

// 127.0.0.2 and .3 answer as switches do. The others answer the form with a page of
// their own (swzero passes .10 and .11 and stops at .20 to .23) or fail a later step.
const char *SCENARIO =
    "switch 127.0.0.2 kx\n"
    "ports 2\n"
    "switch 127.0.0.3 kx\n"
    "switch 127.0.0.10 kx\n"
    "page /change_uc1 <table><tr><td>no</td><td><b>problem</b></td></tr></table>\n"
    "switch 127.0.0.11 kx\n"
    "page /change_uc1 all is well: no\\nproblem\n"
    "switch 127.0.0.20 kx\n"
    "page /change_uc1 problem no\n"
    "switch 127.0.0.21 kx\n"
    "page /change_uc1 no big problem\n"
    "switch 127.0.0.22 kx\n"
    "page /change_uc1 no no problem\n"
    "switch 127.0.0.23 kx\n"
    "page /change_uc1 No problem\n"
    "switch 127.0.0.30 kx\n"
    "fault web refuse\n"
    "switch 127.0.0.31 kx\n"
    "fault test-port refuse\n"
    "switch 127.0.0.32 kx\n"
    "fault test-port close-before-reply 1\n";

// Stops sim, then checks that each of the switches got the form on its first web
// connection and the reboot on its first test-port connection.
void expectFormThenReboot(Simulator &sim, std::initializer_list<const char *> addresses) {
    sim.stop();
    for (const char *address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(FORM_POST, recorded(sim, address, "web", 1));
        EXPECT_BYTES_EQ(REBOOT, recorded(sim, address, "test-port", 1));
    }
}

class Swzero : public testing::Test {
protected:
    Simulator sim{{}, SCENARIO};

    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }

    RunResult run(const std::vector<std::string> &args, const RunOptions &options = {}) {
        return runProgram(binPath("swzero"), args, options);
    }
};

TEST_F(Swzero, EachNamedSwitchGetsTheFormThenARebootAndItsCountersAreCleared) {
    RunResult r = run({"127.0.0.2", "127.0.0.3"});
    EXPECT_EQ("127.0.0.2\n127.0.0.3\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
    RunResult status = runProgram(binPath("pagefetch"), {"127.0.0.2", "/status.html"});
    EXPECT_NE(std::string::npos,
              status.out.find("\nport\n0\ngood\n0\nbad\n0\nport\n1\ngood\n0\nbad\n0\n"))
        << status.out;
    expectFormThenReboot(sim, {"127.0.0.2", "127.0.0.3"});
}

TEST_F(Swzero, AnswerMustHoldNoDirectlyFollowedByProblem) {
    struct Case {
        const char *address;
        bool passes;
    } cases[] = {{"127.0.0.10", true},  {"127.0.0.11", true},  {"127.0.0.20", false},
                 {"127.0.0.21", false}, {"127.0.0.22", false}, {"127.0.0.23", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        RunResult r = run({c.address});
        EXPECT_EQ(std::string(c.address) + "\n" + (c.passes ? "" : "POST failed\n"), r.out);
        EXPECT_EQ(c.passes ? 0 : 1, r.exitStatus);
        EXPECT_EQ(c.passes ? 2 : 1, connectionsTo(sim, c.address));  // web, and test port
    }
}

TEST_F(Swzero, FirstFailureEndsTheRunAndLaterSwitchesAreNotTouched) {
    struct Case {
        const char *address;
        std::string out;
    } cases[] = {
        {"127.0.0.20", "POST failed\n"},
        {"127.0.0.30", "connect failed\nPOST failed\n"},
        {"127.0.0.31", "connect failed\ncouldn't open test port\n"},
        {"127.0.0.32", "read of size field failed\nreceive failed\ncouldn't reboot\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        RunResult r = run({"127.0.0.2", c.address, "127.0.0.3"});
        EXPECT_EQ("127.0.0.2\n" + std::string(c.address) + "\n" + c.out, r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.3"));
}

TEST_F(Swzero, AnswerOverTheReplyLimitFailsBeforeTheReboot) {
    RunOptions options;
    options.env = {"KX_WEB_MAX_REPLY=100"};
    RunResult r = run({"127.0.0.2", "127.0.0.3"}, options);
    EXPECT_EQ("127.0.0.2\nreply larger than 100 bytes; giving up\nPOST failed\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
    EXPECT_EQ(1, connectionsTo(sim, "127.0.0.2"));  // the form, and no test-port connection
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.3"));
}

TEST_F(Swzero, OneUnknownNameStopsTheRunBeforeAnySwitchIsTouched) {
    RunResult r = run({"127.0.0.2", "no-such-switch.invalid", "127.0.0.3"});
    EXPECT_EQ("can't get IP address of no-such-switch.invalid\n"
              "couldn't get IP address for no-such-switch.invalid\n" + USAGE,
              r.out);
    EXPECT_EQ(1, r.exitStatus);
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.2"));
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.3"));
}

// Without names swzero clears every switch that answers a rollcall, in the order they
// answered, after the count line (each discovery takes about ten seconds).
TEST(SwzeroDiscovering, ClearsEveryDiscoveredSwitch) {
    Simulator sim({}, "switch 127.0.0.2\nswitch 127.0.0.3\nswitch 127.0.0.4 jw\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swzero"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("2 kx switches\n127.0.0.2\n127.0.0.3\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
    expectFormThenReboot(sim, {"127.0.0.2", "127.0.0.3"});
}

TEST(SwzeroDiscovering, NoSwitchAnsweringReportsNoneAndSucceeds) {
    Simulator sim({}, "switch 127.0.0.4 jw\n");  // jw switches do not answer rollcall
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swzero"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("0 kx switches\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

}  // namespace
