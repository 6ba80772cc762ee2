// mockstatus against swsim's jw switches: the whole page of both layouts byte for byte,
// the layout chosen by the port count, the usage text and the failures.
#include <gtest/gtest.h>

#include "e2e.h"

using namespace kxtest;

namespace {

const std::string USAGE = "usage: mockstatus <jw-ip-address> <jw-ethernet address>\n";
const std::string COUNTERS =
    "good 0 4294967295\n"   // low half all ones: prints -1
    "bad 3 0x80000001\n"    // prints as a negative number
    "bad 5 0x100000007\n"   // only the low 32 bits show
    "bad 15 12\n";

class Mockstatus : public testing::Test {
protected:
    RunResult run(const std::vector<std::string> &args) {
        return runProgram(binPath("mockstatus"), args);
    }

    // The page of a jw switch at 127.0.0.7 with the given ports and extra scenario lines.
    RunResult page(int ports, const std::string &extra = "") {
        Simulator sim({}, "switch 127.0.0.7 jw\nports " + std::to_string(ports) + "\n" + extra);
        EXPECT_TRUE(sim.ready()) << sim.errors();
        return run({"127.0.0.7", "00:a0:c9:01:02:03"});
    }
};

size_t count(const std::string &text, const std::string &line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        n++;
    return n;
}

TEST_F(Mockstatus, TwentyPortsGiveTheTwoSlotPage) {
    RunResult r = page(20, COUNTERS);
    EXPECT_EQ(fixture("mockstatus_20_ports.txt"), r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST_F(Mockstatus, TwoHundredFiftySixPortsGiveTheSixteenSlotPage) {
    RunResult r = page(256, COUNTERS + "good 255 77\nbad 255 99\n");
    EXPECT_EQ(fixture("mockstatus_256_ports.txt"), r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST_F(Mockstatus, OtherPortCountsGiveTheSixteenSlotPageWithUnfilledPortsAtZero) {
    struct Case {
        int ports;
        const char *controllerUc;
        size_t controllerUcCount;  // the backplane blocks all show Uc 17
    } cases[] = {{128, "\nUc 25\n", 1}, {8, "\nUc 17\n", 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ports);
        RunResult r = page(c.ports);
        EXPECT_EQ(0, r.exitStatus);
        EXPECT_EQ(8018u, count(r.out, "\n") ) << "lines of the sixteen-slot page";
        EXPECT_EQ(c.controllerUcCount, count(r.out, c.controllerUc));
        EXPECT_EQ(8u, count(r.out, "\nSlot 33 (chassis primary)\n"));
        EXPECT_NE(std::string::npos, r.out.find("backplaneType 16\n"));
        // The last crossbar port is never filled by so few ports.
        EXPECT_NE(std::string::npos, r.out.find("XbarPort 256\nportNumber i\n"
                                                "selfTestResultForXbarPort 0\ninvalidRoutes 0\n"
                                                "illegalSymbols 0\nmissedBeats 0\ndeadPorts 0\n"
                                                "goodCrcs 0\nbadCrcs 0\n"));
    }
}

TEST_F(Mockstatus, WrongArgumentCountsPrintTheUsage) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"127.0.0.7"}, {"127.0.0.7", "0:a0:c9:1:2:3", "x"}}) {
        RunResult r = run(args);
        EXPECT_EQ(USAGE, r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
}

TEST_F(Mockstatus, SwitchThatCannotBeReadLeavesOnlyTheLibrarysReport) {
    Simulator sim({}, "switch 127.0.0.30 jw\nfault test-port refuse\n"
                      "switch 127.0.0.31 jw\nfault test-port close-before-reply 36\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult refused = run({"127.0.0.30", "0:a0:c9:1:2:3"});
    EXPECT_EQ("connect failed\n", refused.out);
    EXPECT_EQ(1, refused.exitStatus);
    RunResult unread = run({"127.0.0.31", "0:a0:c9:1:2:3"});
    EXPECT_EQ("kx_TestClient:N\n", withInsistLinesMasked(unread.out));
    EXPECT_EQ(1, unread.exitStatus);
}

}  // namespace
