// swdiag's all-switch mode against swsim: the count line, a header and the options for
// every switch found, the failure of one switch ending the run, and what happens when
// discovery finds nothing or the only argument is a host name.
#include "e2e.h"
#include "simulator.h"
#include "test_port.h"

using namespace kxtest;

TEST(SwdiagAll, RunsTheOptionsOnEverySwitchFoundInOrder) {
    Simulator sim({}, "switch 127.0.0.4\nuptime 5 frozen\nethernet 00:a0:c9:01:02:03\n"
                      "switch 127.0.0.3 jw\n"
                      "switch 127.0.0.2\nuptime 1 frozen\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swdiag"), {"-get-uptime", "-get-ethernet-address"},
                             limitedTo(DISCOVERING_MS));
    EXPECT_EQ("2 kx switches\n"
              "\n127.0.0.4\n5 seconds\n00:a0:c9:01:02:03\n"
              "\n127.0.0.2\n1 second\n02:00:7f:00:00:02\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(SwdiagAll, SwitchThatCannotBeOpenedEndsTheRun) {
    Simulator sim({}, "switch 127.0.0.2\nuptime 7 frozen\n"
                      "switch 127.0.0.5\nfault test-port refuse\n"
                      "switch 127.0.0.6\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swdiag"), {"-get-uptime"}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("3 kx switches\n\n127.0.0.2\n7 seconds\nconnect failed\nopen failed\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST(SwdiagAll, LoneHostNameIsAnUnknownOptionWhenSwitchesAnswer) {
    Simulator sim({"-s", "127.0.0.2"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swdiag"), {"127.0.0.2"}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("1 kx switches\n\n127.0.0.2\nunknown option 127.0.0.2\n" + SWDIAG_USAGE, r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST(SwdiagAll, LoneHostNameIsOpenedWhenNoSwitchAnswers) {
    // A jw switch has a test port but does not answer rollcall.
    Simulator sim({"-s", "127.0.0.2:jw"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swdiag"), {"127.0.0.2"}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("0 kx switches\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
    sim.stop();
    EXPECT_EQ(TEST_PORT_KEY, recorded(sim, "127.0.0.2", "test-port", 1));
}

TEST(SwdiagAll, OptionFirstAndNoSwitchFailsToOpenTheOption) {
    RunResult r = runProgram(binPath("swdiag"), {"-get-uptime"}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("0 kx switches\ncan't get IP address of -get-uptime\nopen failed\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}
