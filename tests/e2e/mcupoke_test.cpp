// mcupoke against simulated switches: the dump of what is sent, the result and the reply,
// the usage text and its limits, and the exit status of a failed exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "test_port.h"

using namespace kxtest;

namespace {

class Mcupoke : public testing::Test {
protected:
    // Port 1 holds the default PX6G card.
    Simulator sim{{"-s", "127.0.0.2"}};
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }
    RunResult run(const std::vector<std::string> &args) {
        return runProgram(binPath("mcupoke"), args);
    }
};

TEST_F(Mcupoke, WithoutTransmitBytesOnlyTheReplyIsDumped) {
    RunResult r = run({"127.0.0.2", "1", "0", "7"});  // status
    EXPECT_EQ("txlen is 0\n\nresult is 0\n50 58 36 47 20 6f 6b     P X 6 G . o k \n\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST_F(Mcupoke, TransmitBytesInEveryNotationAreEchoed) {
    RunResult r = run({"127.0.0.2", "1", "1", "4", "0x41", "66", "0103", "255"});  // echo
    EXPECT_EQ("txlen is 4\n41 42 43 ff     A B C . \n\nresult is 4\n41 42 43 ff     A B C . \n\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST_F(Mcupoke, TheResultOfAPortWithoutCardIsShown) {
    RunResult r = run({"127.0.0.2", "9", "0", "0"});
    EXPECT_EQ("txlen is 0\n\nresult is -2\n\n", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST_F(Mcupoke, ShortOrOversizedCommandLinesGetTheUsage) {
    std::vector<std::string> tooMany = {"127.0.0.2", "1", "1", "0"};
    tooMany.insert(tooMany.end(), 1001, "1");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"127.0.0.2", "1", "1"}, tooMany,
          {"127.0.0.2", "1", "1", "1001"}, {"127.0.0.2", "1", "1", "-1"}}) {
        RunResult r = run(args);
        EXPECT_EQ(MCUPOKE_USAGE, r.out) << args.size() << " arguments";
        EXPECT_EQ(1, r.exitStatus);
    }
    // The limits themselves pass.
    std::vector<std::string> most = {"127.0.0.2", "1", "1", "1000"};
    most.insert(most.end(), 1000, "0x61");
    RunResult r = run(most);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_NE(std::string::npos, r.out.find("\nresult is 1000\n"));
}

TEST_F(Mcupoke, AFailedExchangeExitsWithOne) {
    RunResult r = run({"127.0.0.9", "1", "0", "4", "1"});  // no switch there
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    ASSERT_EQ(5u, lines.size()) << r.out;
    EXPECT_EQ("connect failed", lines[0]);  // the client opens at construction
    EXPECT_EQ("txlen is 1", lines[1]);
    EXPECT_EQ("01     . ", lines[2]);
    EXPECT_EQ("connect failed", lines[3]);  // and again for the exchange
    EXPECT_TRUE(isInsistReport(lines[4])) << lines[4];
    EXPECT_EQ(1, r.exitStatus);
}

}  // namespace
