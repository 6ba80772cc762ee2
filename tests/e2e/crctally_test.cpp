// crctally against swsim's jw switches: the whole report of one switch byte for byte
// (header, progress line, port chart, rows worst first, 64-bit counts), several switches,
// the usage line, and the failures that end the run with status 1.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e.h"

using namespace kxtest;

namespace {

// 127.0.0.8: 40 ports from the fixture; .9: 16 ports, all with 0 bad CRCs; .30 refuses its
// test port; .31 closes it instead of sending the port states.
std::string scenario() {
    return fixture("crctally_40_ports.sim") +
           "switch 127.0.0.9 jw\nports 16\n"
           "switch 127.0.0.30 jw\nfault test-port refuse\n"
           "switch 127.0.0.31 jw\nfault test-port close-before-reply 36\n";
}

class Crctally : public testing::Test {
protected:
    Simulator sim{{}, scenario()};

    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }

    RunResult run(const std::vector<std::string> &args) {
        return runProgram(binPath("crctally"), args);
    }
};

// The bad count of a row "<switch> xbar <x> port <p> <good> / <bad> ".
unsigned long long badOf(const std::string &row) {
    return std::stoull(row.substr(row.rfind("/ ") + 2));
}

TEST_F(Crctally, OneSwitchReportsChartAndRowsWorstFirst) {
    RunResult r = run({"127.0.0.8"});
    EXPECT_EQ(fixture("crctally_one_switch.txt"), r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST_F(Crctally, SeveralSwitchesAreQueriedInOrderAndSortedTogether) {
    RunResult r = run({"127.0.0.8", "127.0.0.9", "127.0.0.8"});
    EXPECT_EQ(0, r.exitStatus);
    std::vector<std::string> out = linesOf(r.out);
    ASSERT_EQ(4u + 33 + 2 + 96, out.size()) << r.out;  // the chart's texts hold 35 lines
    EXPECT_EQ("good packet / bad crc counts for 3 kx switches sorted by bad crcs", out[0]);
    EXPECT_EQ("get-port-states for switch 127.0.0.8", out[1]);
    EXPECT_EQ("get-port-states for switch 127.0.0.9", out[2]);
    EXPECT_EQ("get-port-states for switch 127.0.0.8", out[3]);
    std::vector<std::string> rows(out.end() - 96, out.end());
    // The named-twice switch appears twice, each time under its name; equal counts (the
    // sixteen zeros of .9) may come in any order, so compare the rows as a set.
    std::vector<std::string> expected;
    for (const std::string &row : linesOf(fixture("crctally_one_switch.txt")))
        if (row.rfind("127.0.0.8 xbar ", 0) == 0)
            expected.insert(expected.end(), 2, row);
    for (int port = 0; port < 16; port++)
        expected.push_back("127.0.0.9 xbar 0 port " + std::to_string(port) + " " +
                           std::to_string(1000 * (port + 1)) + " / 0 ");
    std::vector<std::string> sortedRows = rows;
    std::sort(sortedRows.begin(), sortedRows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, sortedRows);
    for (size_t i = 1; i < rows.size(); i++)
        EXPECT_GE(badOf(rows[i - 1]), badOf(rows[i])) << rows[i];
}

TEST_F(Crctally, WithoutSwitchesPrintsTheUsageLine) {
    RunResult r = run({});
    EXPECT_EQ("usage: " + binPath("crctally") + " <good | bad> <jw switch names>\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST_F(Crctally, SwitchThatCannotBeReadEndsTheRunWithStatusOne) {
    const std::string header =
        "good packet / bad crc counts for 2 kx switches sorted by bad crcs\n";
    struct Case {
        const char *address;
        std::string out;
    } cases[] = {
        {"127.0.0.30", "connect failed\nopen failed for switch 127.0.0.30"},
        {"127.0.0.31", "kx_TestClient:N\ngetPacketCounters failed for switch 127.0.0.31"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        RunResult r = run({c.address, "127.0.0.9"});
        EXPECT_EQ(header + "get-port-states for switch " + c.address + "\n" + c.out,
                  withInsistLinesMasked(r.out));
        EXPECT_EQ(1, r.exitStatus);
    }
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.9"));
}

}  // namespace
