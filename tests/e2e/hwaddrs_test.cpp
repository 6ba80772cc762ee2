// hwaddrs against swsim: named switches in the order given, every discovered switch, and
// the first failure ending the run.
#include "e2e.h"
#include "simulator.h"

using namespace kxtest;

namespace {

// hwaddrs shows the path it was started with, so the expected line is built from the same
// binPath().
std::string usageLine() { return "usage: " + binPath("hwaddrs") + " [switchname ...]\n"; }

const char *fabric = "switch 127.0.0.1\nethernet 00:a0:c9:00:00:01\n"
                     "switch 127.0.0.2\nethernet 00:a0:c9:01:02:03\n"
                     "switch 127.0.0.3\n"
                     "switch 127.0.0.6\nfault test-port refuse\n";

}  // namespace

TEST(Hwaddrs, NamedSwitchesInTheOrderGiven) {
    Simulator sim({}, fabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // The order differs from the scenario's, and localhost must be printed as the address it
    // resolves to.
    RunResult r = runProgram(binPath("hwaddrs"), {"127.0.0.3", "localhost", "127.0.0.2"});
    EXPECT_EQ("127.0.0.3 02:00:7f:00:00:03\n"
              "127.0.0.1 00:a0:c9:00:00:01\n"
              "127.0.0.2 00:a0:c9:01:02:03\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(Hwaddrs, FirstFailureEndsTheRunWithStatus1) {
    Simulator sim({}, fabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // A good switch stands on each side of the bad one: the first must be printed, the last must
    // not. Only the name that cannot be resolved brings the usage line.
    const struct {
        std::vector<std::string> names;
        std::string out;
    } cases[] = {
        {{"127.0.0.2", "nosuch.invalid", "127.0.0.3"},
         "127.0.0.2 00:a0:c9:01:02:03\ncouldn't get ip address of nosuch.invalid\n" + usageLine()},
        {{"127.0.0.2", "127.0.0.6", "127.0.0.3"}, "127.0.0.2 00:a0:c9:01:02:03\nconnect failed\n"},
    };
    for (const auto &c : cases) {
        RunResult r = runProgram(binPath("hwaddrs"), c.names);
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
}

TEST(Hwaddrs, WithoutNamesVisitsEveryDiscoveredSwitch) {
    // The jw switch must not be listed; the others appear in the scenario's order.
    Simulator sim({}, "switch 127.0.0.3\nswitch 127.0.0.4 jw\nswitch 127.0.0.2\n"
                      "ethernet 00:a0:c9:01:02:03\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("hwaddrs"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("127.0.0.3 02:00:7f:00:00:03\n127.0.0.2 00:a0:c9:01:02:03\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(Hwaddrs, NetworkWithoutSwitchesPrintsNothing) {
    RunResult r = runProgram(binPath("hwaddrs"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(Hwaddrs, DiscoveryThatCannotBeOpenedEndsWithStatus1) {
    // A named object, because the ports must stay taken until the program has ended.
    LastFreePortTaken portsTaken;
    RunResult r = runProgram(binPath("hwaddrs"), {});
    EXPECT_EQ("bind() failed\nopen failed\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}
