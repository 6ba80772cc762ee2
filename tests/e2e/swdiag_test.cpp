// swdiag on one named switch, end to end: the real program against swsim, comparing the
// exact standard output and exit status, and where it matters the bytes the switch got.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "hex.h"
#include "test_port.h"

using namespace kxtest;

namespace {

// One scenario serves all tests on the Swdiag fixture, with each switch set up for a particular
// trait, so changing a value here changes expected texts below. Frozen uptimes make exact output
// possible. The counters sit on printing boundaries: 4294967295 still prints in decimal,
// 0x100000005 needs more than 32 bits and prints in hex, and the jw switch's 0x1ffffffff prints as
// -1, which is what its low 32 bits give as a signed number.
const char *const fabric = R"(
switch 127.0.0.2 kx
version KX Switch Firmware v0.99 (sim)
uptime 86400 frozen
extended 10 -20 30
ethernet 00:a0:c9:01:02:0f
active-port 1
ports 3
good 0 4294967295
bad 0 0
good 1 0x100000005
bad 1 7
good 2 0
bad 2 0

switch 127.0.0.3 jw
uptime 5 frozen
ports 20
bad 19 0x1ffffffff

switch 127.0.0.4 kx
uptime 1 frozen

switch 127.0.0.5 kx
ports 384
claim-ports 500

switch 127.0.0.6 kx
uptime 0 frozen
reboot-downtime 30

switch 127.0.0.7 kx
fault test-port refuse
)";

struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    // The exit status. It doesn't follow from the messages alone: a failed -get-uptime still
    // prints "0 seconds" and leaves 0, while other failing options end the run with 1.
    int status;
};

// gtest finds this by argument lookup and prints the case's name in failure messages instead of a
// dump of the object's bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Used by both TEST_P and TEST_F. Only the TEST_P body has a parameter, so a TEST_F test on this
// fixture must not call GetParam().
class Swdiag : public testing::TestWithParam<Case> {
protected:
    // gtest builds a new fixture for each test, so each has its own simulator: a reboot or a
    // changed active port doesn't leak into another case, and connection numbers start again from
    // 1.
    Simulator sim{{}, fabric};

    RunResult swdiag(const std::vector<std::string> &args, const RunOptions &options = {}) {
        return runProgram(binPath("swdiag"), args, options);
    }

    // What the switch received on its n-th test-port connection.
    std::string received(const char *address, int n) {
        // n counts from 1. A connection that was never made reads as an empty string, which tests
        // use to show that nothing more was sent. They stop sim before they look at the records.
        return recorded(sim, address, "test-port", n);
    }
};

TEST_P(Swdiag, PrintsExactlyAndExits) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    const Case &c = GetParam();
    RunResult r = swdiag(c.args);
    // The expected texts spell these lines as kx_TestClient:N, so the real output has to go
    // through the masking before the two can be equal.
    EXPECT_EQ(c.out, withInsistLinesMasked(r.out));
    EXPECT_EQ(c.status, r.exitStatus);
    // Usage texts and failure messages are expected on standard output, so standard error must
    // stay empty even in the failing cases.
    EXPECT_EQ("", r.err);
}

// Options run from left to right, and the first one that fails with status 1 ends the run. That is
// why several cases end in -get-uptime: a missing "86400 seconds" line shows that the run stopped
// before it. In the too-long name case, 32 characters would fill the whole 32-byte field.
const Case cases[] = {
    {"NoArgumentIsUsage", {}, SWDIAG_USAGE, 1},
    {"VersionString", {"127.0.0.2", "-get-version-string"}, "KX Switch Firmware v0.99 (sim)\n", 0},
    {"UptimePlural", {"127.0.0.2", "-get-uptime"}, "86400 seconds\n", 0},
    {"UptimeOfOneSecondIsSingular", {"127.0.0.4", "-get-uptime"}, "1 second\n", 0},
    {"UptimeZeroIsPlural", {"127.0.0.6", "-get-uptime"}, "0 seconds\n", 0},
    {"ExtendedValues", {"127.0.0.2", "-get-extended-values"}, "0. 10\n1. -20\n2. 30\n", 0},
    {"NoExtendedValuesPrintsNothing", {"127.0.0.4", "-get-extended-values", "-get-uptime"},
     "1 second\n", 0},
    {"EthernetAddress", {"127.0.0.2", "-get-ethernet-address"}, "00:a0:c9:01:02:0f\n", 0},
    {"ActivePort", {"127.0.0.2", "-get-active-ethernet-port"}, "port 1 is active.\n", 0},
    {"SetActivePortReadsItBack", {"127.0.0.2", "-set-active-ethernet-port", "3"},
     "port 3 is active.\n", 0},
    {"SetActivePortWithoutPort", {"127.0.0.2", "-set-active-ethernet-port"},
     "expected ethernet port\n" + SWDIAG_USAGE, 1},
    {"SerialTest", {"127.0.0.2", "-serial-test"},
     "result value is 0, contents of buffers depends on you\n", 0},
    {"CommandsPrintNothing",
     {"127.0.0.2", "-stop-update", "-start-update", "-debug", "-disable", "tSnmpd", "-lock"}, "",
     0},
    {"DisableWithoutTaskname", {"127.0.0.2", "-disable"}, "expected taskname\n" + SWDIAG_USAGE, 1},
    {"PacketCounts", {"127.0.0.2", "-get-packet-counts"},
     "0. 4294967295/0\n1. 0x100000005/7\n2. 0/0\n", 0},
    {"UnknownOptionAfterOpening", {"127.0.0.2", "-bogus", "-get-uptime"},
     "unknown option -bogus\n" + SWDIAG_USAGE, 1},
    {"UnresolvableSwitch", {"nosuch.invalid", "-reboot"},
     "can't get IP address of nosuch.invalid\nopen failed\n", 1},
    {"RefusingSwitch", {"127.0.0.7", "-get-uptime"}, "connect failed\nopen failed\n", 1},
    {"MtuBelowRange", {"127.0.0.2", "-test-link", "19"},
     "mtu must be from 20 to 8192\n" + SWDIAG_USAGE, 1},
    {"MtuAboveRange", {"127.0.0.2", "-test-link", "8193"},
     "mtu must be from 20 to 8192\n" + SWDIAG_USAGE, 1},
    {"NegativeMtu", {"127.0.0.2", "-test-link", "-5"},
     "mtu must be from 20 to 8192\n" + SWDIAG_USAGE, 1},
    {"TestLinkWithoutMtu", {"127.0.0.2", "-test-link"}, "expected mtu\n" + SWDIAG_USAGE, 1},
    {"NotifyWithoutTypes", {"127.0.0.2", "-notify"}, "expected types field\n" + SWDIAG_USAGE, 1},
    {"JwPacketCountsMustComeFirst", {"127.0.0.3", "-get-uptime", "-get-jw-packet-counts"},
     "5 seconds\nkx_TestClient:N\nkx_TestClient:N\n-get-jw-packet-counts failed\n", 1},
    {"WebPasswordNameTooLong",
     {"127.0.0.2", "-set-web-password", std::string(32, 'u'), "secret", "-get-uptime"},
     "kx_TestClient:N\n-set-web-password failed\n", 1},
    {"RebootedSwitchNoLongerAnswers", {"127.0.0.6", "-reboot", "-lock", "-get-uptime"},
     "connect failed\nkx_TestClient:N\n"
     "connect failed\nkx_TestClient:N\n"
     "connect failed\nkx_TestClient:N\n"
     "connect failed\nkx_TestClient:N\n"
     "connect failed\nkx_TestClient:N\n"
     "0 seconds\n",
     0},
};

// gtest needs these names to be unique and made of letters, digits and underscores, so a new
// case's name must keep to that.
INSTANTIATE_TEST_SUITE_P(OneSwitch, Swdiag, testing::ValuesIn(cases), ByCaseName());

// The counters of the jw switch at 127.0.0.3 as -get-jw-packet-counts prints them.
std::string jwTable() {
    std::string table = "xbar port good bad\n";
    // Ports are numbered from 1 within crossbars of 16: j = 0 gives "1 1 1000 0", j = 16 starts
    // the second crossbar with "2 1 17000 0", and j = 19 gives "2 4 20000 -1". The scenario sets
    // no good counts for this switch, so 1000 * (j + 1) is the simulator's own default.
    for (int j = 0; j < 20; j++)
        table += std::to_string(j / 16 + 1) + " " + std::to_string(j % 16 + 1) + " " +
                 std::to_string(1000 * (j + 1)) + " " + (j == 19 ? "-1" : "0") + "\n";
    return table;
}

TEST_F(Swdiag, JwPacketCountsNumberCrossbarsAndPorts) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = swdiag({"127.0.0.3", "-get-jw-packet-counts"});
    EXPECT_EQ(jwTable(), r.out);
    EXPECT_EQ(0, r.exitStatus);
}

// The switch answers nothing more on the port-state connection: the option ends it, and
// the next option's request goes out on a connection of its own.
TEST_F(Swdiag, JwPacketCountsLeaveNoConnectionToTheNextOption) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // The limit makes the test fail rather than hang if swdiag waits for an answer on the
    // connection that the first option has used up.
    RunResult r = swdiag({"127.0.0.3", "-get-jw-packet-counts", "-get-uptime"}, limitedTo(5000));
    expectExited(r, jwTable() + "5 seconds\n", 0);
    sim.stop();
    // The length word 0x3c is 60: four bytes of code 0x24 and 56 zero bytes. The last 00 is the
    // farewell byte, which the length doesn't count.
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 3c | 00 00 00 24") + zeros(56) + bytes("00"),
                    received("127.0.0.3", 1));
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 08 | 00 00 00 02 00 00 00 00 | 00"),
                    received("127.0.0.3", 2));
}

TEST_F(Swdiag, PacketCountsNeverGoBeyondTheReply) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = swdiag({"127.0.0.5", "-get-packet-counts"});
    EXPECT_EQ(0, r.exitStatus);
    std::string expected;
    // The switch claims 500 ports but holds 384, so the list must stop at "383. 384000/0".
    for (int j = 0; j < 384; j++)
        expected += std::to_string(j) + ". " + std::to_string(1000 * (j + 1)) + "/0\n";
    EXPECT_EQ(expected, r.out);
}

// A broken reply gives the library's messages, then the option's failure, never a crash.
struct FaultCase {
    const char *name;
    const char *fault;
    // The options only; the test puts the switch address in front of them.
    std::vector<std::string> options;
    std::string out;
    int status;
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

// Has no simulator member, unlike Swdiag, because the scenario depends on the parameter and is
// built in the test body.
class SwdiagFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SwdiagFaults, ReportAndStatus) {
    const FaultCase &c = GetParam();
    // The case's fault text completes the last scenario line. A number after the fault limits it
    // to requests of that code: "close-mid-reply 0" spoils -get-version-string, while -get-uptime,
    // which is code 2, still prints its 7 seconds.
    Simulator sim({}, std::string("switch 127.0.0.2\nuptime 7 frozen\nfault test-port ") +
                          c.fault + "\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    std::vector<std::string> args = {"127.0.0.2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runProgram(binPath("swdiag"), args);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.status, r.exitStatus);
    // Tells a crash from an orderly failure: the program must have exited by itself, not been
    // killed by a signal.
    EXPECT_EQ(0, r.signal);
}

// In the first case the switch's uptime is 7, so the "0 seconds" there comes from the failed
// request and not from the switch.
const FaultCase faultCases[] = {
    {"WrongLengthWord", "wrong-length=8 2", {"-get-uptime"},
     "unexpected size 8, expected 12\nreceive failed\n0 seconds\n", 0},
    {"ShortRecord", "close-mid-reply 0", {"-get-uptime", "-get-version-string"},
     "7 seconds\nfailed to read 212 bytes\nreceive failed\n-get-version-string failed\n", 1},
    {"CloseAfterKey", "close-after-key", {"-reboot"},
     "read of size field failed\nreceive failed\n-reboot failed\n", 1},
    {"CloseBeforeReply", "close-before-reply 5", {"-get-ethernet-address", "-get-uptime"},
     "read of size field failed\nreceive failed\n-get-ethernet-address failed\n", 1},
    {"ExtraBytesAfterTheReply", "extra-bytes 2", {"-get-uptime"}, "7 seconds\n", 0},
    {"HugeLengthWord", "wrong-length=1048576 16", {"-get-packet-counts"},
     "unexpected size 1048576, expected 6160\nreceive failed\n-get-packet-counts failed\n", 1},
};

INSTANTIATE_TEST_SUITE_P(BrokenReplies, SwdiagFaults, testing::ValuesIn(faultCases),
                         ByCaseName());

// Each request is a connection of its own: the opening connection carries the first
// request, and each extended value needs one more.
TEST_F(Swdiag, EveryRequestIsOneConnectionEndingInTheFarewellByte) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = swdiag({"127.0.0.2", "-get-extended-values", "-debug"});
    ASSERT_EQ(0, r.exitStatus);
    sim.stop();
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 08 | 00 00 00 03 00 00 00 00 | 00"),
                    received("127.0.0.2", 1));
    // Connections 2 to 4 ask for values 0 to 2, with the index as the last big-endian word of a
    // 12-byte record. The explicit length 3 is needed because a string built from "\0\0\0" alone
    // would end at the first NUL and be empty.
    for (int j = 0; j < 3; j++)
        EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 0c | 00 00 00 04 00 00 00 00") +
                            std::string("\0\0\0", 3) + char(j) + bytes("00"),
                        received("127.0.0.2", 2 + j));
    EXPECT_BYTES_EQ(TEST_PORT_KEY + bytes("00 00 00 08 | 00 00 00 09 00 00 00 00 | 00"),
                    received("127.0.0.2", 5));
    // Three values and -debug make five connections in all, so a sixth must not exist.
    EXPECT_EQ("", received("127.0.0.2", 6));
}

TEST_F(Swdiag, WebPasswordRecordsOnTheWire) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = swdiag({"127.0.0.2", "-set-web-password", "admin", "pw", "-set-web-password",
                          "lonely"});
    ASSERT_EQ(0, r.exitStatus);
    EXPECT_EQ("", r.out);
    sim.stop();
    // The length 0x48 is 72: the code and a zero word take 8 bytes, and the name and password
    // fields take 32 each. "admin" is therefore padded with 27 zeros and "pw" with 30.
    std::string head = TEST_PORT_KEY + bytes("00 00 00 48 | 00 00 00 0e 00 00 00 00");
    EXPECT_BYTES_EQ(head + bytes("61 64 6d 69 6e") + zeros(27) + bytes("70 77") + zeros(30) +
                        bytes("00"),
                    received("127.0.0.2", 1));
    // With a single word left, both fields go out empty and the option list ends.
    EXPECT_BYTES_EQ(head + zeros(64) + bytes("00"), received("127.0.0.2", 2));
}

TEST_F(Swdiag, BadSettingSendsNothing) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    const struct {
        const char *setting;
        const char *complaint;
    } settings[] = {
        {"KX_TEST_KEY=short", "KX_TEST_KEY must be exactly 41 bytes long; nothing was sent"},
        {"KX_TEST_TIMEOUT=5s",
         "KX_TEST_TIMEOUT must be a whole number of seconds from 0 to 86400"},
    };
    for (const auto &s : settings) {
        RunOptions options;
        options.env = {s.setting};
        RunResult r = swdiag({"127.0.0.2", "-get-uptime"}, options);
        EXPECT_EQ(std::string(s.complaint) + "\nopen failed\n", r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
    sim.stop();
    // Both runs used the same simulator, so one empty first record covers them both.
    EXPECT_EQ("", received("127.0.0.2", 1));
}

// The link test runs until interrupted, then prints the count and a rate that follows
// from it: mtu * 8 * received / elapsed whole seconds / 10^6.
TEST_F(Swdiag, LinkTestEndsOnInterruptWithCountAndRate) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunOptions options;
    options.signal = SIGINT;
    options.signalAfterMs = 1500;
    // The option after -test-link shows that the signal ends only the link test: swdiag goes on to
    // print the uptime and exits with 0.
    RunResult r = swdiag({"127.0.0.2", "-test-link", "1000", "-get-uptime"}, options);
    ASSERT_EQ(0, r.exitStatus) << r.out;
    std::smatch m;
    // The matches in m point into this string, so it must stay alive and unchanged while m is
    // used.
    std::string out = r.out;
    ASSERT_TRUE(std::regex_match(out, m, std::regex("([0-9]+) received\\. ([0-9]+\\.[0-9]{2}) "
                                                    "mbps\n86400 seconds\n")))
        << out;
    // From here on this local hides the fixture's received() method.
    long received = std::stol(m[1]);
    EXPECT_GT(received, 0);
    // A run of about 1.5 seconds can count as one or two whole seconds, so either rate is right.
    // With 5000 received they would be 40.00 and 20.00.
    char oneSecond[32], twoSeconds[32];
    snprintf(oneSecond, sizeof oneSecond, "%.2f", 1000 * 8.0 * received / 1 / 1000000.0);
    snprintf(twoSeconds, sizeof twoSeconds, "%.2f", 1000 * 8.0 * received / 2 / 1000000.0);
    EXPECT_TRUE(m[2] == oneSecond || m[2] == twoSeconds) << m[2] << " for " << received;
}

TEST_F(Swdiag, LinkTestOfBothSizeLimitsRuns) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // The nearest refused values, 19 and 8193, are among the cases above. SIGTERM must end the
    // test just as SIGINT does.
    for (const char *mtu : {"20", "8192"}) {
        RunOptions options;
        options.signal = SIGTERM;
        options.signalAfterMs = 1200;
        RunResult r = swdiag({"127.0.0.2", "-test-link", mtu}, options);
        EXPECT_EQ(0, r.exitStatus) << mtu << ": " << r.out;
        // The leading [1-9] demands that at least one packet came back.
        EXPECT_TRUE(std::regex_match(r.out, std::regex("[1-9][0-9]* received\\. [0-9.]+ mbps\n")))
            << mtu << ": " << r.out;
    }
}

}  // namespace
