// Rollcall discovery of the library against swsim: which switches a run finds and in
// which order, that repeated answers count once and are acknowledged every time, that
// every kind of wrong answer is ignored, that the address array grows past 100, how a run
// fails, and that a client whose open failed or that was closed holds no descriptor. A
// run takes about 10 seconds by design, so each test makes at most one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "kx_RollcallClient.h"
#include "print_capture.h"
#include "setup_failures.h"
#include "simulator.h"
#include "test_port.h"

using namespace kxtest;

namespace {

std::vector<std::string> addressTexts(const int *addresses, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; i++) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &addresses[i], text, sizeof text);
        texts.push_back(text);
    }
    return texts;
}

// How many lines of text contain what.
int linesWith(const std::string &text, const std::string &what) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(what) != std::string::npos;
    return count;
}

// One discovery run of the client: the number found; the array (the client's) in
// *addresses.
int discover(kx_RollcallClient &rollcall, int **addresses) {
    EXPECT_EQ(1, rollcall.open());
    int found = rollcall.findAddresses(addresses);
    rollcall.close();
    return found;
}

// The descriptor the next socket gets: the lowest free one.
int lowestFreeDescriptor() {
    int probe = dup(2);
    close(probe);
    return probe;
}

// While it lives, this process may open no more descriptors: making a socket fails.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        EXPECT_EQ(0, getrlimit(RLIMIT_NOFILE, &previous));
        struct rlimit limit = previous;
        limit.rlim_cur = (rlim_t)lowestFreeDescriptor();
        EXPECT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    }
    ~DescriptorsUsedUp() { setrlimit(RLIMIT_NOFILE, &previous); }

private:
    struct rlimit previous;
};

// The lines of a run on a client that holds no descriptor: its check fails at once (a
// client that still held its closed descriptor would try to send and say "sendto() failed").
void expectRunFailsItsCheck(kx_RollcallClient &rollcall, PrintCapture &printed) {
    printed.clear();
    int *addresses = 0;
    EXPECT_EQ(0, rollcall.findAddresses(&addresses));
    EXPECT_EQ(nullptr, addresses);
    ASSERT_EQ(1u, printed.lines().size());
    EXPECT_TRUE(isInsistReport(printed.lines()[0], "kx_RollcallClient")) << printed.lines()[0];
}

}  // namespace

TEST(Discovery, FindsEachKxSwitchOnceInAnswerOrderAndIgnoresWrongAnswers) {
    Simulator sim({"-v"}, "switch 127.0.0.10\n"
                          "switch 127.0.0.3 jw\n"
                          "switch 127.0.0.4\nfault rollcall wrong-instance\n"
                          "switch 127.0.0.5\nfault rollcall wrong-type\n"
                          "switch 127.0.0.6\nfault rollcall wrong-port\n"
                          "switch 127.0.0.7\nfault rollcall wrong-length\n"
                          "switch 127.0.0.8\nfault rollcall wrong-length=4\n"
                          "switch 127.0.0.9\nfault rollcall silent\n"
                          "switch 127.0.0.2\nfault rollcall repeat=3\n"
                          "switch 127.0.0.11\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    PrintCapture printed;
    kx_RollcallClient rollcall;
    int *addresses = 0;
    int found = discover(rollcall, &addresses);
    ASSERT_EQ(3, found);
    EXPECT_EQ(addressTexts(addresses, found),
              (std::vector<std::string>{"127.0.0.10", "127.0.0.2", "127.0.0.11"}));
    EXPECT_TRUE(printed.lines().empty());

    // Every answer that counted was acknowledged, the repeating switch's each time.
    std::string events = sim.output();
    int repeatedAnswers = 3 * linesWith(events, "127.0.0.2 rollcall answered");
    EXPECT_GT(repeatedAnswers, 3);
    EXPECT_EQ(repeatedAnswers, linesWith(events, "127.0.0.2 rollcall acknowledged"));
    EXPECT_EQ(1, linesWith(events, "127.0.0.10 rollcall acknowledged"));
    EXPECT_EQ(1, linesWith(events, "127.0.0.11 rollcall acknowledged"));
    for (const char *ignored : {"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"})
        EXPECT_EQ(0, linesWith(events, std::string(ignored) + " rollcall acknowledged"));
}

TEST(Discovery, ArrayGrowsPast100SwitchesAndKeepsTheirOrder) {
    Simulator sim({"--count", "150", "--base", "127.0.1.200"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    PrintCapture printed;
    kx_RollcallClient rollcall;
    int *addresses = 0;
    int found = discover(rollcall, &addresses);
    ASSERT_EQ(150, found);
    std::vector<std::string> expected;
    for (int n = 456; n < 456 + 150; n++)
        expected.push_back("127.0." + std::to_string(n / 256) + "." + std::to_string(n % 256));
    EXPECT_EQ(expected, addressTexts(addresses, found));
    EXPECT_TRUE(printed.lines().empty());
}

TEST(Discovery, EmptyNetworkGivesZeroAndStillHandsOutTheArray) {
    PrintCapture printed;
    kx_RollcallClient rollcall;
    int *addresses = 0;
    EXPECT_EQ(0, discover(rollcall, &addresses));
    EXPECT_NE(nullptr, addresses);
    EXPECT_TRUE(printed.lines().empty());
}

TEST(Discovery, UnsendableQueryFailsTheRunAndHandsOutNothing) {
    // Without the route of the limited broadcast the query cannot leave.
    ASSERT_EQ(0, system("ip route del 255.255.255.255/32 dev lo"));
    PrintCapture printed;
    kx_RollcallClient rollcall;
    ASSERT_EQ(1, rollcall.open());
    int marker = 0, *addresses = &marker;
    EXPECT_EQ(0, rollcall.findAddresses(&addresses));
    EXPECT_EQ(&marker, addresses);
    EXPECT_EQ(std::vector<std::string>{"sendto() failed"}, printed.lines());
    EXPECT_EQ(0, system("ip route add 255.255.255.255/32 dev lo"));
}

TEST(Discovery, RunWithoutASocketOrResultPlaceFailsItsCheck) {
    PrintCapture printed;
    kx_RollcallClient unopened;
    int *addresses = 0;
    EXPECT_EQ(0, unopened.findAddresses(&addresses));
    kx_RollcallClient opened;
    ASSERT_EQ(1, opened.open());
    EXPECT_EQ(0, opened.findAddresses(0));
    ASSERT_EQ(2u, printed.lines().size());
    EXPECT_TRUE(isInsistReport(printed.lines()[0], "kx_RollcallClient")) << printed.lines()[0];
    EXPECT_EQ(printed.lines()[0], printed.lines()[1]);
    EXPECT_EQ(nullptr, addresses);
}

// Opens a client while a Breaker stands, then checks the step reported and that a run
// fails its check. The breaker is a plain object on the stack, on purpose: the sanitizer's
// check of a virtual call (such as a shared_ptr's release) needs a descriptor of its own,
// and there is none while DescriptorsUsedUp stands.
template <typename Breaker>
void expectFailedOpen(const char *step) {
    SCOPED_TRACE(step);
    PrintCapture printed;
    kx_RollcallClient rollcall;
    {
        Breaker broken;
        EXPECT_EQ(0, rollcall.open());
    }
    EXPECT_EQ(std::vector<std::string>{step}, printed.lines());
    expectRunFailsItsCheck(rollcall, printed);
}

TEST(Discovery, FailedOpenSaysWhyAndKeepsNoDescriptor) {
    expectFailedOpen<DescriptorsUsedUp>("socket () failed");
    expectFailedOpen<LastFreePortTaken>("bind() failed");
}

TEST(Discovery, ClosedClientLeavesAloneTheDescriptorThatTookItsNumber) {
    PrintCapture printed;
    kx_RollcallClient rollcall;
    int number = lowestFreeDescriptor();
    ASSERT_EQ(1, rollcall.open());
    rollcall.close();
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    ASSERT_EQ(number, ends[0]) << "the pipe should take the number the client's socket had";
    expectRunFailsItsCheck(rollcall, printed);
    EXPECT_EQ(1, rollcall.close());
    EXPECT_NE(-1, fcntl(ends[0], F_GETFD)) << "the second close closed the pipe";
    close(ends[0]);
    close(ends[1]);
}
