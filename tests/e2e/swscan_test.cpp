// swscan against swsim: the count line and every kx switch once, in the order they first
// answered; and the failures of discovery.
#include "e2e.h"
#include "simulator.h"

using namespace kxtest;

TEST(Swscan, ListsEachKxSwitchOnceInAnswerOrder) {
    Simulator sim({}, "switch 127.0.0.5\n"
                      "switch 127.0.0.3 jw\n"
                      "switch 127.0.0.2\nfault rollcall repeat\n"
                      "switch 127.0.0.4\nfault rollcall wrong-instance\n"
                      "switch 127.0.0.9\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swscan"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("found 3 switches\n127.0.0.5\n127.0.0.2\n127.0.0.9\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(Swscan, OneSwitchKeepsThePluralWord) {
    Simulator sim({"-s", "127.0.0.2"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("swscan"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("found 1 switches\n127.0.0.2\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST(Swscan, QueryThatCannotBeSentEndsWithStatus1) {
    // Needed only for its lifetime: the route must stay away until swscan has ended, so keep this
    // a named local.
    BroadcastRouteRemoved noRoute;
    RunResult r = runProgram(binPath("swscan"), {});
    // The count line still follows the failed send, whereas a failed open, as in the next test,
    // prints no count.
    EXPECT_EQ("sendto() failed\nfound 0 switches\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST(Swscan, SocketThatCannotBeBoundEndsWithStatus1) {
    LastFreePortTaken portsTaken;
    RunResult r = runProgram(binPath("swscan"), {});
    EXPECT_EQ("bind() failed\nopen failed\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST(Swscan, AnyArgumentPrintsTheUsage) {
    RunResult r = runProgram(binPath("swscan"), {"-v"});
    EXPECT_EQ("usage: swscan\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}
