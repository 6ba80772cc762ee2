// Rollcall and notifications as the dissector shows them: a discovery of several
// switches, its answers and acknowledgements linked to what they follow, switches whose
// answers the client ignores; notifications named as the tools name them, found by the
// heuristic and through Decode As.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../e2e/e2e.h"
#include "dissector_test.h"
#include "sim_control.h"

using namespace kxtest;

namespace {

const char *const QUERY = "0", *const ANSWER = "1", *const ACK = "2";
const std::set<std::string> GOOD_SWITCHES = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};

// Switches whose answers the client drops, and what the dissector says of them.
struct IgnoredAnswer {
    const char *address, *fault, *kind, *message;
};

const IgnoredAnswer IGNORED[] = {
    {"127.0.0.10", "wrong-length=12", "unexpected",
     "12 bytes: rollcall datagrams have 8, others are ignored"},
    {"127.0.0.11", "wrong-type", "unexpected",
     "Acknowledgement sent from the rollcall port: clients take only answers from it"},
    {"127.0.0.12", "wrong-instance", "unmatched", "Answers no query in the capture"},
};

class DissectorRollcall : public DissectorTest {};

TEST_F(DissectorRollcall, AnswersAndAcknowledgementsFollowTheirQuery) {
    std::string scenario;
    for (const IgnoredAnswer &c : IGNORED)
        scenario += std::string("switch ") + c.address + "\nfault rollcall " + c.fault + "\n";
    startCapture();
    Simulator sim({"--count", "3", "--base", "127.0.0.2"}, scenario);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult scan = runProgram(binPath("swscan"), {}, limitedTo(DISCOVERING_MS));
    EXPECT_EQ(0u, scan.out.find("found 3 switches\n")) << scan.out;
    sim.stop();
    std::string file = stopCapture();

    // {type, instance, source, destination, frame, query in, answer in}
    Rows rows = tshark.fields(file, "kxrollcall && !(ip.addr in {127.0.0.10, 127.0.0.11, 127.0.0.12})",
                              {"kxrollcall.type", "kxrollcall.instance", "ip.src", "ip.dst",
                               "frame.number", "kxrollcall.query_in", "kxrollcall.answer_in"});
    std::map<std::string, std::string> queryInstances, answerFrames;
    std::set<std::string> answered, acknowledged;
    for (const std::vector<std::string> &row : rows) {
        if (row[0] == QUERY) {
            EXPECT_EQ("255.255.255.255", row[3]);
            queryInstances[row[4]] = row[1];
        } else if (row[0] == ANSWER) {
            EXPECT_EQ(row[1], queryInstances[row[5]]) << "answer in frame " << row[4];
            answerFrames[row[2]] = row[4];
            answered.insert(row[2]);
        } else {
            EXPECT_EQ(ACK, row[0]);
            EXPECT_EQ(answerFrames[row[3]], row[6]) << "acknowledgement in frame " << row[4];
            acknowledged.insert(row[3]);
        }
    }
    EXPECT_EQ(GOOD_SWITCHES, answered);
    EXPECT_EQ(GOOD_SWITCHES, acknowledged);

    std::map<std::string, ExpertsSeen> seen = expertsBySwitch(file, "kxrollcall");
    EXPECT_EQ(std::size(IGNORED), seen.size());
    for (const IgnoredAnswer &c : IGNORED) {
        EXPECT_EQ(std::set<std::string>{c.kind}, seen[c.address].kinds) << c.fault;
        EXPECT_NE(std::string::npos, seen[c.address].messages.find(c.message))
            << c.fault << ":\n" << seen[c.address].messages;
    }
    expectRobustDecoding(file);
}

class DissectorNotify : public DissectorTest {};

// Events of the switch, each as a control command; the last one's type 40 is no trap.
const char *const EVENTS[] = {
    "notify 127.0.0.2 16 slot 2 index 5 part 11",
    "notify 127.0.0.2 1 low 7 high -3 part 4",
    "notify 127.0.0.2 33 part 24 index 1",
    "notify 127.0.0.2 40 index 9 part 3",
};

TEST_F(DissectorNotify, TrapsAreNamedAsTheToolsNameThem) {
    startCapture();
    ControlledSimulator fabric({"-s", "127.0.0.2"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    RunResult listener = runWhile(binPath("swdiag"), {"127.0.0.2", "-notify", "ffffffff", "ff"},
                                  stoppedAfter(LISTENER_MS), [&] {
        fabric.awaitRegistration("127.0.0.2", QUICK_REGISTRATION_MS);
        for (const char *event : EVENTS)
            EXPECT_EQ("ok sent 1", fabric.tell(event)) << event;
    });
    fabric.sim().stop();
    std::string file = stopCapture();

    // swdiag's lines, each "<switch address> <notification>".
    std::vector<std::string> printed;
    for (const std::string &line : linesOf(listener.out))
        if (line.rfind("127.0.0.2 ", 0) == 0)
            printed.push_back(line.substr(10));
    ASSERT_EQ(std::size(EVENTS), printed.size()) << listener.out;
    int port = usedPort(listener.out);
    std::vector<std::string> fields = {"_ws.col.Info", "kxnotify.ethernet", "kxnotify.index"};

    // The heuristic takes the three known traps; Decode As, which comes first, every datagram.
    Rows found = tshark.fields(file, "kxnotify", fields);
    ASSERT_EQ(3u, found.size());
    const char *const indexes[] = {"5", "0", "1"};
    for (size_t i = 0; i < found.size(); i++)
        EXPECT_EQ((std::vector<std::string>{printed[i], "02:00:7f:00:00:02", indexes[i]}), found[i]);
    Rows decoded = tshark.fields(file, "kxnotify", {"_ws.col.Info", "kxnotify.expert.unexpected"},
                                 {"-d", "udp.port==" + std::to_string(port) + ",kxnotify"});
    EXPECT_EQ(printed, column(decoded, 0));
    EXPECT_EQ((std::vector<std::string>{"", "", "", "1"}), column(decoded, 1));

    // The registration that asked for them.
    Rows registration = tshark.fields(file, "kxtest.notify.port",
                                      {"kxtest.notify.address", "kxtest.notify.port",
                                       "kxtest.notify.types_1_32", "kxtest.notify.types_33_64"});
    ASSERT_EQ(1u, registration.size());
    EXPECT_EQ((std::vector<std::string>{WORKSTATION, std::to_string(port), "0xffffffff", "0x000000ff"}),
              registration[0]);
    expectRobustDecoding(file);
}

}  // namespace
