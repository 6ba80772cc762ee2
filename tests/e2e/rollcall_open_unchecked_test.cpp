// The programs that do not look at the result of the rollcall client's open() (swdiag,
// swzero, alertfwd without names): when the discovery socket cannot be bound, the rollcall
// still runs, fails with the library's report and counts 0 switches, and each program goes
// on as it does on an empty network.
#include "e2e.h"

using namespace kxtest;

namespace {

struct UncheckedOpen {
    const char *program;
    std::vector<std::string> args;
    std::string endOfOutput;  // from the count line on
    int exitStatus;
};

const UncheckedOpen CASES[] = {
    {"swzero", {}, "0 kx switches\n", 0},
    {"swdiag",
     {"-get-uptime"},
     "0 kx switches\ncan't get IP address of -get-uptime\nopen failed\n",
     1},
    // Its own receiving socket cannot be bound either, which ends the run.
    {"alertfwd", {"127.0.0.1", "9", "1", "0"}, "0 kx switches\nforwarding traps to 127.0.0.1:9\n", 1},
};

bool startsWith(const std::string &text, const std::string &start) {
    return text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(RollcallOpenUnchecked, FailedOpenMakesTheRollcallFailAndCountNone) {
    LastFreePortTaken portsTaken;
    for (const UncheckedOpen &c : CASES) {
        RunResult r = runProgram(binPath(c.program), c.args, limitedTo(DISCOVERING_MS));
        // The open's report, the failed rollcall's report, then the program's own lines.
        EXPECT_TRUE(startsWith(r.out, "bind() failed\n")) << c.program << ":\n" << r.out;
        EXPECT_GT(r.out.size(), std::string("bind() failed\n").size() + c.endOfOutput.size())
            << c.program << ":\n" << r.out;
        EXPECT_TRUE(endsWith(r.out, c.endOfOutput)) << c.program << ":\n" << r.out;
        EXPECT_EQ(c.exitStatus, r.exitStatus) << c.program;
    }
}
