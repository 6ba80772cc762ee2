// The discovery programs over a fabric where some switches answer rollcall wrongly or not
// at all and others misbehave on the test port once found. A rollcall takes about 10 s,
// so one run per program covers every fault (the answers the library must ignore are
// covered one by one by the discovery tests of the library).
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

using namespace kxtest;

namespace {

// Found: .2, .5, .6, .7 and .9, in that order; .3, .4 and .8 answer in ways that do not
// count. .5 closes after the key string, .6 sends a length word 4 short, .7 cuts its
// Ethernet address reply after 10 bytes.
const char *const FABRIC = "switch 127.0.0.2\nethernet 00:a0:c9:00:00:02\n"
                           "switch 127.0.0.3\nfault rollcall silent\n"
                           "switch 127.0.0.4\nfault rollcall wrong-type\n"
                           "switch 127.0.0.5\nfault test-port close-after-key\n"
                           "switch 127.0.0.6\nfault test-port wrong-length 5\n"
                           "switch 127.0.0.7\nfault test-port close-after-sent=10 5\n"
                           "switch 127.0.0.8\nfault rollcall wrong-length=4\n"
                           "switch 127.0.0.9\nethernet 00:a0:c9:00:00:09\n";

TEST(RollcallFaults, AddrlookupListsTheSwitchesItCanReadAndPassesOverTheRest) {
    Simulator sim({}, FABRIC);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("addrlookup"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("found 5 switches\n127.0.0.2 00:a0:c9:00:00:02\n"
              "read of size field failed\nreceive failed\n"
              "unexpected size 12, expected 16\nreceive failed\n"
              "failed to read 16 bytes\nreceive failed\n"
              "127.0.0.9 00:a0:c9:00:00:09\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ(0, r.signal);
}

TEST(RollcallFaults, HwaddrsStopsAtTheFirstSwitchItCannotRead) {
    Simulator sim({}, FABRIC);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult r = runProgram(binPath("hwaddrs"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ("127.0.0.2 00:a0:c9:00:00:02\nread of size field failed\nreceive failed\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
    EXPECT_EQ(0, r.signal);
}

}  // namespace
