// Every program that talks to the test port, against a switch that misbehaves at each
// point of the exchange: refuses the connection, closes after the key string, in the
// middle of the length word or of the request, before the reply, in the middle of the
// reply's length word or record, sends a wrong length word or bytes beyond the reply, or
// falls silent (the time-out). Each run must end with the library's messages, the program's own line and its exit
// status, never with a signal.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "e2e.h"

using namespace kxtest;

namespace {

// A kx switch with known answers, and a jw switch with 20 ports.
const std::string KX_SWITCH = "switch 127.0.0.2\nversion KX Switch Firmware v0.99 (sim)\n"
                              "uptime 7 frozen\nextended 10 -20\nethernet 00:a0:c9:01:02:0f\n"
                              "active-port 1\nports 2\n";
const std::string JW_SWITCH = "switch 127.0.0.3 jw\nports 20\n";

// The program's output with the receiving port of "using udp port N" written as N.
std::string withUdpPortMasked(const std::string &out) {
    return std::regex_replace(out, std::regex("using udp port [0-9]+"), "using udp port N");
}

// Runs the program against the switch given with its fault; the result as printed.
RunResult runAgainst(const std::string &switchBlock, const std::string &fault,
                     const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options = RunOptions()) {
    Simulator sim({}, switchBlock + "fault test-port " + fault + "\n");
    EXPECT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath(program), args, options);
    EXPECT_FALSE(r.timedOut) << program << " hung";
    return r;
}

// ---- swdiag, option by option ----------------------------------------------------------

// What the library reports for a request whose reply record has `size` bytes, when the
// switch shows one fault.
struct Fault {
    const char *name;
    const char *fault;
    std::string (*reports)(int size);  // null: the request succeeds
    bool refused;                      // no connection at all: the program cannot open
};

std::string noLengthWord(int) { return "read of size field failed\nreceive failed\n"; }
std::string shortRecord(int size) {
    return "failed to read " + std::to_string(size) + " bytes\nreceive failed\n";
}
std::string lengthFourShort(int size) {
    return "unexpected size " + std::to_string(size - 4) + ", expected " + std::to_string(size) +
           "\nreceive failed\n";
}
std::string hugeLength(int size) {
    return "unexpected size 1048576, expected " + std::to_string(size) + "\nreceive failed\n";
}

const Fault faults[] = {
    {"Refused", "refuse", nullptr, true},
    {"ClosedAfterKey", "close-after-key", noLengthWord, false},
    {"ClosedInTheLengthWord", "close-after-received=43", noLengthWord, false},
    {"ClosedInTheRequest", "close-after-received=49", noLengthWord, false},
    {"ClosedBeforeReply", "close-before-reply", noLengthWord, false},
    {"ReplyLengthWordCut", "close-after-sent=2", noLengthWord, false},
    {"OnlyTheReplyLengthWord", "close-after-sent=4", shortRecord, false},
    {"HalfTheReply", "close-mid-reply", shortRecord, false},
    {"LengthWordFourShort", "wrong-length", lengthFourShort, false},
    {"HugeLengthWord", "wrong-length=1048576", hugeLength, false},
    {"BytesBeyondTheReply", "extra-bytes=9", nullptr, false},
};

// One option of swdiag: the size of the reply its (first) request expects, what it prints
// when that succeeds, and how it ends when that fails: after the library's reports (once
// per request the option makes) its own line and status.
struct Option {
    const char *name;
    std::vector<std::string> args;
    int replySize;
    std::string success;
    int requests;
    std::string failure;
    int failureStatus;
};

const Option options[] = {
    {"VersionString", {"-get-version-string"}, 212, "KX Switch Firmware v0.99 (sim)\n", 1,
     "-get-version-string failed\n", 1},
    {"Reboot", {"-reboot"}, 8, "", 1, "-reboot failed\n", 1},
    {"Uptime", {"-get-uptime"}, 12, "7 seconds\n", 1, "0 seconds\n", 0},
    {"ExtendedValues", {"-get-extended-values"}, 12, "0. 10\n1. -20\n", 1, "", 0},
    {"EthernetAddress", {"-get-ethernet-address"}, 16, "00:a0:c9:01:02:0f\n", 1,
     "-get-ethernet-address failed\n", 1},
    {"ActivePort", {"-get-active-ethernet-port"}, 12, "port 1 is active.\n", 1,
     "port 0 is active.\n", 0},
    {"SetActivePort", {"-set-active-ethernet-port", "3"}, 8, "port 3 is active.\n", 1,
     "-set-active-ethernet-port failed\n", 1},
    {"SerialTest", {"-serial-test"}, 8192,
     "result value is 0, contents of buffers depends on you\n", 1, "-serial-test failed\n", 1},
    {"StopUpdate", {"-stop-update"}, 8, "", 1, "-stop-update failed\n", 1},
    {"StartUpdate", {"-start-update"}, 8, "", 1, "-start-update failed\n", 1},
    {"Debug", {"-debug"}, 8, "", 1, "-debug failed\n", 1},
    {"WebPassword", {"-set-web-password", "admin", "pw"}, 8, "", 1,
     "-set-web-password failed\n", 1},
    {"Lock", {"-lock"}, 8, "", 4, "", 0},
    {"Disable", {"-disable", "tSnmpd"}, 8, "", 1, "-disable failed\n", 1},
    {"PacketCounts", {"-get-packet-counts"}, 6160, "0. 1000/0\n1. 2000/0\n", 1,
     "-get-packet-counts failed\n", 1},
    // A zero mask registers and ends at once instead of listening.
    {"Notify", {"-notify", "0"}, 8, "just disabling notify.\nusing udp port N\n", 1,
     "-notify failed\n", 1},
};

class SwdiagOption : public testing::TestWithParam<std::tuple<Option, Fault>> {};

TEST_P(SwdiagOption, EndsWithTheLibrarysReportsAndItsOwnLine) {
    const Option &o = std::get<0>(GetParam());
    const Fault &f = std::get<1>(GetParam());
    std::vector<std::string> args = {"127.0.0.2"};
    args.insert(args.end(), o.args.begin(), o.args.end());
    RunResult r = runAgainst(KX_SWITCH, f.fault, "swdiag", args);

    std::string expected;
    int status;
    if (f.refused) {
        expected = "connect failed\nopen failed\n";
        status = 1;
    } else if (f.reports == nullptr) {
        expected = o.success;
        status = 0;
    } else {
        // -notify prints its two lines before it sends the request.
        expected = o.success.substr(0, o.args[0] == "-notify" ? std::string::npos : 0);
        for (int k = 0; k < o.requests; k++)
            expected += f.reports(o.replySize);
        expected += o.failure;
        status = o.failureStatus;
    }
    EXPECT_EQ(expected, withUdpPortMasked(r.out));
    EXPECT_EQ(status, r.exitStatus);
    EXPECT_EQ(0, r.signal);
}

INSTANTIATE_TEST_SUITE_P(Faults, SwdiagOption,
                         testing::Combine(testing::ValuesIn(options), testing::ValuesIn(faults)),
                         [](const testing::TestParamInfo<std::tuple<Option, Fault>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// ---- Faults tied to one request code, and the programs' own requests --------------------

struct Case {
    const char *name;
    std::string switchBlock;
    const char *fault;
    const char *program;
    std::vector<std::string> args;
    std::string out;
    int status;
    int stopAfterMs = 0;  // for a program that runs until it is stopped: SIGTERM after this
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class ProgramFaults : public testing::TestWithParam<Case> {};

TEST_P(ProgramFaults, EndWithTheirMessagesAndStatus) {
    const Case &c = GetParam();
    RunOptions options = c.stopAfterMs > 0 ? stoppedAfter(c.stopAfterMs) : RunOptions();
    RunResult r = runAgainst(c.switchBlock, c.fault, c.program, c.args, options);
    EXPECT_EQ(c.out, withUdpPortMasked(withInsistLinesMasked(r.out)));
    if (c.stopAfterMs > 0) {
        expectStopped(r);
    } else {
        EXPECT_EQ(c.status, r.exitStatus);
        EXPECT_EQ(0, r.signal);
    }
}

const std::string NO_REPLY = "read of size field failed\nreceive failed\n";
const std::string MCUPOKE_SENT = "txlen is 3\n41 42 43     A B C \n";
const std::string ALERTFWD_HEAD =
    "1 kx switches\nforwarding traps to 127.0.0.1:9999\nusing udp port N\n";
const std::string CRCTALLY_HEAD =
    "good packet / bad crc counts for 1 kx switch sorted by bad crcs\n"
    "get-port-states for switch 127.0.0.3\n";
const std::string ROUTEALARM_HEAD = "1 kx switches\npolling the first timeopening connection to "
                                    "127.0.0.3\n";
// What a jw port-state request that cannot be read in full leaves: only the check of the
// port count reports.
const std::string JW_UNREAD = "kx_TestClient:N\n";

// The jw faults: the length word missing or cut, a length of no whole record (count 0),
// of more than 256 records, and records cut short.
const char *const jwFaults[][2] = {
    {"ClosedAfterKey", "close-after-key"},
    {"ClosedInTheRequest", "close-after-received=60"},
    {"ClosedBeforeReply", "close-before-reply 36"},
    {"LengthWordCut", "close-after-sent=2 36"},
    {"NoRecordAfterTheLengthWord", "close-after-sent=4 36"},
    {"RecordsCut", "close-after-sent=154 36"},
    {"LengthOfNoRecord", "wrong-length=59 36"},
    {"LengthZero", "wrong-length=0 36"},
    {"MoreThan256Records", "wrong-length=15420 36"},
};

std::vector<Case> jwCases() {
    std::vector<Case> cases;
    for (const auto &f : jwFaults) {
        std::string name = f[0];
        cases.push_back({"", JW_SWITCH, f[1], "crctally", {"127.0.0.3"},
                         CRCTALLY_HEAD + JW_UNREAD +
                             "getPacketCounters failed for switch 127.0.0.3",
                         1});
        cases.push_back({"", JW_SWITCH, f[1], "mockstatus", {"127.0.0.3", "0:1:2:3:4:5"},
                         JW_UNREAD, 1});
        cases.push_back({"", JW_SWITCH, f[1], "swdiag", {"127.0.0.3", "-get-jw-packet-counts"},
                         JW_UNREAD + "-get-jw-packet-counts failed\n", 1});
        cases.push_back({"", JW_SWITCH, f[1], "routealarm",
                         {"127.0.0.1", "9999", "127.0.0.3", "0:a0:c9:ab:cd:ef"},
                         ROUTEALARM_HEAD + JW_UNREAD +
                             "jw_getInvalidRoutes failed for 127.0.0.3\n"
                             "couldn't poll the first time",
                         1});
    }
    return cases;
}

const Case cases[] = {
    // Faults on the second request of an option, or on each of its requests.
    {"SetActivePortReadBackFails", KX_SWITCH, "close-before-reply 7", "swdiag",
     {"127.0.0.2", "-set-active-ethernet-port", "3"}, NO_REPLY + "port 0 is active.\n", 0},
    {"ExtendedValuesFail", KX_SWITCH, "close-after-sent=6 4", "swdiag",
     {"127.0.0.2", "-get-extended-values"},
     "failed to read 12 bytes\nreceive failed\n0. 0\n"
     "failed to read 12 bytes\nreceive failed\n1. 0\n",
     0},
    {"LinkTestFirstEchoMissing", KX_SWITCH, "close-before-reply 12", "swdiag",
     {"127.0.0.2", "-test-link", "100", "-get-uptime"},
     "send / receive failed\n-test-link failed\n",
     1},
    {"LinkTestFirstEchoCut", KX_SWITCH, "close-after-sent=60 12", "swdiag",
     {"127.0.0.2", "-test-link", "100"}, "send / receive failed\n-test-link failed\n", 1},

    // hwaddrs: the Ethernet address request.
    {"HwaddrsRefused", KX_SWITCH, "refuse", "hwaddrs", {"127.0.0.2"}, "connect failed\n", 1},
    {"HwaddrsClosedAfterKey", KX_SWITCH, "close-after-key", "hwaddrs", {"127.0.0.2"}, NO_REPLY, 1},
    {"HwaddrsRecordCut", KX_SWITCH, "close-after-sent=10 5", "hwaddrs", {"127.0.0.2"},
     "failed to read 16 bytes\nreceive failed\n", 1},
    {"HwaddrsWrongLength", KX_SWITCH, "wrong-length=20 5", "hwaddrs", {"127.0.0.2"},
     "unexpected size 20, expected 16\nreceive failed\n", 1},
    {"HwaddrsBytesBeyond", KX_SWITCH, "extra-bytes 5", "hwaddrs", {"127.0.0.2"},
     "127.0.0.2 00:a0:c9:01:02:0f\n", 0},

    // alertfwd: the set-notify request (masks 0 end the run once registered).
    {"AlertfwdRefused", KX_SWITCH, "refuse", "alertfwd",
     {"127.0.0.1", "9999", "0", "0", "127.0.0.2"}, ALERTFWD_HEAD + "connect failed\n", 1},
    {"AlertfwdClosedInTheRequest", KX_SWITCH, "close-after-received=60", "alertfwd",
     {"127.0.0.1", "9999", "0", "0", "127.0.0.2"}, ALERTFWD_HEAD + NO_REPLY, 1},
    {"AlertfwdReplyCut", KX_SWITCH, "close-after-sent=6 13", "alertfwd",
     {"127.0.0.1", "9999", "0", "0", "127.0.0.2"},
     ALERTFWD_HEAD + "failed to read 8 bytes\nreceive failed\n", 1},
    {"AlertfwdWrongLength", KX_SWITCH, "wrong-length 13", "alertfwd",
     {"127.0.0.1", "9999", "0", "0", "127.0.0.2"},
     ALERTFWD_HEAD + "unexpected size 4, expected 8\nreceive failed\n", 1},
    {"AlertfwdBytesBeyond", KX_SWITCH, "extra-bytes 13", "alertfwd",
     {"127.0.0.1", "9999", "0", "0", "127.0.0.2"}, ALERTFWD_HEAD + "just disabling notify.\n", 0},

    // mcupoke: the serial exchange, on a connection opened before anything is printed.
    {"McupokeRefused", KX_SWITCH, "refuse", "mcupoke",
     {"127.0.0.2", "1", "1", "3", "0x41", "66", "0103"},
     "connect failed\n" + MCUPOKE_SENT + "connect failed\nkx_TestClient:N\n", 1},
    {"McupokeClosedAfterKey", KX_SWITCH, "close-after-key", "mcupoke",
     {"127.0.0.2", "1", "1", "3", "0x41", "66", "0103"}, MCUPOKE_SENT + NO_REPLY, 1},
    {"McupokeClosedInTheRequest", KX_SWITCH, "close-after-received=4000", "mcupoke",
     {"127.0.0.2", "1", "1", "3", "0x41", "66", "0103"}, MCUPOKE_SENT + NO_REPLY, 1},
    {"McupokeReplyCut", KX_SWITCH, "close-after-sent=4100 8", "mcupoke",
     {"127.0.0.2", "1", "1", "3", "0x41", "66", "0103"},
     MCUPOKE_SENT + "failed to read 8192 bytes\nreceive failed\n", 1},
    {"McupokeWrongLength", KX_SWITCH, "wrong-length=8 8", "mcupoke",
     {"127.0.0.2", "1", "1", "3", "0x41", "66", "0103"},
     MCUPOKE_SENT + "unexpected size 8, expected 8192\nreceive failed\n", 1},
    {"McupokeBytesBeyond", KX_SWITCH, "extra-bytes 8", "mcupoke",
     {"127.0.0.2", "1", "1", "3", "0x41", "66", "0103"},
     MCUPOKE_SENT + "\nresult is 3\n41 42 43     A B C \n\n", 0},

    // swzero: the reboot after the form.
    {"SwzeroRebootRefused", KX_SWITCH, "refuse", "swzero", {"127.0.0.2"},
     "127.0.0.2\nconnect failed\ncouldn't open test port\n", 1},
    {"SwzeroClosedAfterKey", KX_SWITCH, "close-after-key", "swzero", {"127.0.0.2"},
     "127.0.0.2\n" + NO_REPLY + "couldn't reboot\n", 1},
    {"SwzeroRebootReplyCut", KX_SWITCH, "close-after-sent=5 1", "swzero", {"127.0.0.2"},
     "127.0.0.2\nfailed to read 8 bytes\nreceive failed\ncouldn't reboot\n", 1},
    {"SwzeroRebootWrongLength", KX_SWITCH, "wrong-length=12 1", "swzero", {"127.0.0.2"},
     "127.0.0.2\nunexpected size 12, expected 8\nreceive failed\ncouldn't reboot\n", 1},
    {"SwzeroBytesBeyond", KX_SWITCH, "extra-bytes 1", "swzero", {"127.0.0.2"}, "127.0.0.2\n", 0},

    // The jw programs against a switch that refuses, or answers in full with bytes beyond.
    {"CrctallyRefused", JW_SWITCH, "refuse", "crctally", {"127.0.0.3"},
     CRCTALLY_HEAD + "connect failed\nopen failed for switch 127.0.0.3", 1},
    {"MockstatusRefused", JW_SWITCH, "refuse", "mockstatus", {"127.0.0.3", "0:1:2:3:4:5"},
     "connect failed\n", 1},
    {"JwPacketCountsRefused", JW_SWITCH, "refuse", "swdiag",
     {"127.0.0.3", "-get-jw-packet-counts"}, "connect failed\nopen failed\n", 1},
    {"RoutealarmRefused", JW_SWITCH, "refuse", "routealarm",
     {"127.0.0.1", "9999", "127.0.0.3", "0:a0:c9:ab:cd:ef"},
     ROUTEALARM_HEAD + "connect failed\nopen failed for 127.0.0.3\ncouldn't poll the first time",
     1},
    {"RoutealarmBytesBeyond", JW_SWITCH, "extra-bytes 36", "routealarm",
     {"127.0.0.1", "9999", "127.0.0.3", "0:a0:c9:ab:cd:ef"},
     ROUTEALARM_HEAD + "forwarding faked invalidRoute traps to 127.0.0.1:9999\n", 0, 1500},
};

INSTANTIATE_TEST_SUITE_P(Requests, ProgramFaults, testing::ValuesIn(cases), ByCaseName());

class JwFaults : public testing::TestWithParam<Case> {};

TEST_P(JwFaults, EndWithTheCountCheckAndTheProgramsLine) {
    const Case &c = GetParam();
    RunResult r = runAgainst(c.switchBlock, c.fault, c.program, c.args);
    EXPECT_EQ(c.out, withInsistLinesMasked(r.out));
    EXPECT_EQ(c.status, r.exitStatus);
    EXPECT_EQ(0, r.signal);
}

INSTANTIATE_TEST_SUITE_P(PortStates, JwFaults, testing::ValuesIn(jwCases()),
                         [](const testing::TestParamInfo<Case> &info) {
                             std::string fault = info.param.fault;
                             for (const auto &f : jwFaults)
                                 if (fault == f[1])
                                     return std::string(info.param.program) + f[0];
                             return std::string(info.param.program);
                         });

// A jw reply whose length word holds two whole records and ten bytes more: the two
// records are the switch's ports.
TEST(JwFaults, ALengthOfTwoRecordsAndABitIsTwoPorts) {
    RunResult r = runAgainst(JW_SWITCH, "wrong-length=130 36", "crctally", {"127.0.0.3"});
    EXPECT_EQ(0, r.exitStatus);
    const std::string rows =
        "127.0.0.3 xbar 0 port 1 2000 / 0 \n127.0.0.3 xbar 0 port 0 1000 / 0 \n";
    const std::string rowsSwapped =
        "127.0.0.3 xbar 0 port 0 1000 / 0 \n127.0.0.3 xbar 0 port 1 2000 / 0 \n";
    ASSERT_GT(r.out.size(), rows.size());
    std::string tail = r.out.substr(r.out.size() - rows.size());
    EXPECT_TRUE(tail == rows || tail == rowsSwapped) << r.out;  // equal bad counts: any order
}

// ---- Time-outs ---------------------------------------------------------------------------

// A switch that falls silent anywhere in a request is given up after KX_TEST_TIMEOUT
// seconds with the time-out's line, and the program ends with its usual failure lines.
class SilentSwitch : public testing::TestWithParam<Case> {};

TEST_P(SilentSwitch, IsGivenUpAfterTheTimeOut) {
    const Case &c = GetParam();
    RunOptions options;
    options.env = {"KX_TEST_TIMEOUT=1"};
    options.timeoutMs = 6000;
    RunResult r = runAgainst(c.switchBlock, c.fault, c.program, c.args, options);
    EXPECT_EQ(c.out, withInsistLinesMasked(r.out));
    EXPECT_EQ(c.status, r.exitStatus);
    EXPECT_EQ(0, r.signal);
}

const Case timeoutCases[] = {
    {"NoReply", KX_SWITCH, "stall", "swdiag", {"127.0.0.2", "-get-version-string", "-debug"},
     "read timed out\nreceive failed\n-get-version-string failed\n", 1},
    // The uptime line of a failed request is printed, and the next option runs.
    {"ReplyStopsAfterItsLengthWord", KX_SWITCH, "stall-after-sent=4 2", "swdiag",
     {"127.0.0.2", "-get-uptime", "-get-ethernet-address"},
     "read timed out\nreceive failed\n0 seconds\n00:a0:c9:01:02:0f\n", 0},
    {"RequestNeverRead", KX_SWITCH, "stall-after-received=41", "hwaddrs", {"127.0.0.2"},
     "read timed out\nreceive failed\n", 1},
    {"JwPortStatesNeverSent", JW_SWITCH, "stall 36", "crctally", {"127.0.0.3"},
     CRCTALLY_HEAD + "read timed out\n" + JW_UNREAD +
         "getPacketCounters failed for switch 127.0.0.3",
     1},
};

INSTANTIATE_TEST_SUITE_P(TestPort, SilentSwitch, testing::ValuesIn(timeoutCases), ByCaseName());

// A switch that stops taking a request: the 8 KiB serial request cannot all go into socket
// buffers made this small.
TEST(SilentSwitch, ThatTakesNoMoreOfTheRequestIsGivenUp) {
    SmallSocketBuffers small;
    RunOptions options;
    options.env = {"KX_TEST_TIMEOUT=1"};
    options.timeoutMs = 6000;
    RunResult r = runAgainst(KX_SWITCH, "stall-after-received=41", "swdiag",
                             {"127.0.0.2", "-serial-test"}, options);
    EXPECT_EQ("write timed out\nsend failed\n-serial-test failed\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}

// With the limit lifted, a switch that never answers is waited on until the program is
// stopped.
TEST(SilentSwitch, IsWaitedOnUntilStoppedWhenTheLimitIsLifted) {
    RunOptions options = stoppedAfter(2500);
    options.env = {"KX_TEST_TIMEOUT=0"};
    RunResult r = runAgainst(KX_SWITCH, "stall", "swdiag", {"127.0.0.2", "-get-uptime"}, options);
    EXPECT_EQ("", r.out);
    expectStopped(r);
}

// A link test takes the first interrupt as its stop request, and its echoes have no
// time-out: a switch that has stopped echoing holds it until a second interrupt ends it.
TEST(SilentSwitch, ASecondInterruptEndsAStalledLinkTest) {
    Simulator sim({}, KX_SWITCH + "fault test-port stall 12\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    TempDir dir;
    ChildProcess swdiag;
    ASSERT_TRUE(swdiag.start(binPath("swdiag"), {"127.0.0.2", "-test-link", "100"},
                             {"KX_TEST_TIMEOUT=1"}, dir.path("out"), dir.path("err")));
    usleep(500 * 1000);
    swdiag.signal(SIGINT);
    EXPECT_FALSE(swdiag.waitEnd(2000));  // still waiting for the first echo, past the limit
    swdiag.signal(SIGINT);
    ASSERT_TRUE(swdiag.waitEnd(3000));
    EXPECT_EQ(SIGINT, swdiag.termSignal());
    EXPECT_EQ("", readFile(dir.path("out")));
}

}  // namespace
