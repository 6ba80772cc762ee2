// addrlookup against swsim: list mode, lookup by either form of an Ethernet address, the
// switches it passes over, and its exit statuses.
#include "e2e.h"
#include "simulator.h"

using namespace kxtest;

namespace {

// The program is expected to name itself by the full path it was run with.
std::string usageLine() { return "usage: " + binPath("addrlookup") + " [ethernet address]\n"; }

// Two switches share the Ethernet address looked for; one before them refuses its test
// port, one answers with another address, and a jw switch never answers rollcall.
const char *lookupFabric = "switch 127.0.0.6\nethernet 00:a0:c9:01:02:03\nfault test-port refuse\n"
                           "switch 127.0.0.7\n"
                           "switch 127.0.0.8 jw\nethernet 00:a0:c9:01:02:03\n"
                           "switch 127.0.0.2\nethernet 00:a0:c9:01:02:03\n"
                           "switch 127.0.0.3\nethernet 00:a0:c9:01:02:03\n"
                           "switch 127.0.0.4\nethernet 00:a0:c9:01:02:ff\n";

}  // namespace

TEST(Addrlookup, ListsEverySwitchItCanReadAndPassesOverTheOthers) {
    Simulator sim({}, "switch 127.0.0.2\nethernet 00:a0:c9:01:02:03\n"
                      "switch 127.0.0.3\nfault test-port refuse\n"
                      "switch 127.0.0.4 jw\n"
                      "switch 127.0.0.5\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("addrlookup"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("found 3 switches\n"
              "127.0.0.2 00:a0:c9:01:02:03\n"
              "connect failed\n"
              "127.0.0.5 02:00:7f:00:00:05\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(Addrlookup, ColonFormFindsTheFirstSwitchWithThatAddress) {
    Simulator sim({}, lookupFabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // Fields may drop leading zeros: 0 and 1 match 00 and 01.
    RunResult r = runProgram(binPath("addrlookup"), {"0:a0:c9:1:2:3"}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("connect failed\n127.0.0.2\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(Addrlookup, DotFormWithAWideFieldTakesItsLowByte) {
    Simulator sim({}, lookupFabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("addrlookup"), {"0.a0.c9.1.2.1ff"}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("connect failed\n127.0.0.4\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(Addrlookup, NoMatchPrintsTheNullAddressWithStatus1) {
    Simulator sim({}, lookupFabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // The last byte 04 belongs to no switch, so the search runs through the whole fabric.
    RunResult r = runProgram(binPath("addrlookup"), {"0:a0:c9:1:2:4"}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("connect failed\n0.0.0.0\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}

// No simulator is started, because these arguments must be rejected before any discovery. A
// malformed address is named ahead of the usage line; a surplus argument gets the usage line
// alone, even when the address is good.
TEST(Addrlookup, MalformedAddressOrTooManyArgumentsPrintTheUsage) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"0:a0:c9"}, "0:a0:c9 is not a good ethernet address\n" + usageLine()},
        {{"0-a0-c9-1-2-3"}, "0-a0-c9-1-2-3 is not a good ethernet address\n" + usageLine()},
        {{"0:a0:c9:1:2:3", "extra"}, usageLine()},
    };
    for (const auto &c : cases) {
        RunResult r = runProgram(binPath("addrlookup"), c.args);
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
}

TEST(Addrlookup, DiscoveryThatCannotBeOpenedFailsBothModes) {
    // Must stay in scope for both runs, since each has to fail at its bind.
    LastFreePortTaken portsTaken;
    RunResult list = runProgram(binPath("addrlookup"), {});
    EXPECT_EQ("bind() failed\nopen failed\n", list.out);
    EXPECT_EQ(1, list.exitStatus);
    RunResult lookup = runProgram(binPath("addrlookup"), {"0:a0:c9:1:2:3"});
    // Lookup mode still prints the null address after the failure, so its last line and status
    // equal those of a lookup without a match.
    EXPECT_EQ("bind() failed\nopen failed\n0.0.0.0\n", lookup.out);
    EXPECT_EQ(1, lookup.exitStatus);
}
