// The sign of life of a discovery: every program that runs a rollcall says on standard
// error, when that is a terminal, that it is looking for switches and for how long; its
// standard output stays exactly as without a terminal. Programs that run no rollcall say
// nothing.
#include "e2e.h"

using namespace kxtest;

namespace {

const char NOTICE[] = ": looking for switches (about 10 seconds)\r\n";

struct DiscoveryCase {
    const char *name;
    const char *program;
    std::vector<std::string> args;
    const char *out;  // standard output, the same as without a terminal
};

// One kx switch answers; each program discovers it and does its usual work.
const DiscoveryCase discoveries[] = {
    {"swscan", "swscan", {}, "found 1 switches\n127.0.0.2\n"},
    {"swdiag", "swdiag", {"-get-ethernet-address"}, "1 kx switches\n\n127.0.0.2\n02:00:7f:00:00:02\n"},
    {"addrlookup", "addrlookup", {}, "found 1 switches\n127.0.0.2 02:00:7f:00:00:02\n"},
    {"hwaddrs", "hwaddrs", {}, "127.0.0.2 02:00:7f:00:00:02\n"},
    {"alertfwd", "alertfwd", {"127.0.0.1", "9999", "0", "0"}, nullptr},
    {"swzero", "swzero", {}, "1 kx switches\n127.0.0.2\n"},
};

class DiscoveryNotice : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryNotice, OnATerminalOnlyStandardErrorTellsOfTheSearch) {
    const DiscoveryCase &c = GetParam();
    Simulator sim({"-s", "127.0.0.2"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunOptions onTerminal = limitedTo(DISCOVERING_MS);
    onTerminal.stderrTerminal = true;
    RunResult r = runProgram(binPath(c.program), c.args, onTerminal);
    EXPECT_EQ(std::string(c.program) + NOTICE, r.err);
    EXPECT_EQ(0, r.exitStatus) << r.out;
    if (c.out != nullptr)
        EXPECT_EQ(c.out, r.out);
    else
        EXPECT_EQ(0u, r.out.find("1 kx switches\n")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Rollcall, DiscoveryNotice, testing::ValuesIn(discoveries), ByCaseName());

TEST(DiscoveryNotice, StandardErrorIntoAFileGetsNothing) {
    Simulator sim({"-s", "127.0.0.2"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swscan"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("found 1 switches\n127.0.0.2\n", r.out);
    EXPECT_EQ("", r.err);
}

TEST(DiscoveryNotice, ProgramsNamingTheirSwitchesSayNothingOnTheTerminal) {
    Simulator sim({"-s", "127.0.0.2"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunOptions onTerminal;
    onTerminal.stderrTerminal = true;
    RunResult r = runProgram(binPath("hwaddrs"), {"127.0.0.2"}, onTerminal);
    EXPECT_EQ("127.0.0.2 02:00:7f:00:00:02\n", r.out);
    EXPECT_EQ("", r.err);
    r = runProgram(binPath("swdiag"), {"127.0.0.2", "-get-ethernet-address"}, onTerminal);
    EXPECT_EQ("02:00:7f:00:00:02\n", r.out);
    EXPECT_EQ("", r.err);
}

}  // namespace
