// The test port as the dissector shows it: every request by its code and name with the
// fields of its record, each reply decoded by the request it answers (also when TCP cut
// it into several segments), the link test, a key string set through the environment,
// and switches that misbehave.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "dissector_test.h"
#include "simulator.h"

using namespace kxtest;

namespace {

// Drives the real client tools against swsim on loopback and compares what tshark decodes with
// three other records: swsim's event log, the scenario text and the tools' own output. The tests
// share one order: the capture starts before the simulator, the programs run, the simulator stops,
// the capture stops, and then the file is decoded. Cells are compared as text, so a number must
// match in the form tshark prints. Values set in this scenario return as literals in the first
// test's expected table, so the two must change together.
const char *const FABRIC = R"(
switch 127.0.0.2 kx
version KX Switch Firmware v0.99 (sim)
uptime 86400 frozen
extended 10 -20 30
ethernet 00:a0:c9:01:02:0f
ports 3
good 1 0x100000005
bad 1 7

switch 127.0.0.3 jw
ports 20
bad-routes 3 7
bad 19 0x1ffffffff
)";

// The code and name of every request swsim served, from its event lines, in order.
std::vector<std::pair<std::string, std::string>> requestsServed(const std::string &log) {
    // Both groups stay text, so a code such as "16" compares directly with a tshark cell. Lines of
    // the log that do not match are passed over.
    static const std::regex line("test-port #[0-9]+ request ([0-9]+) ([A-Z_]+)");
    std::vector<std::pair<std::string, std::string>> served;
    for (std::sregex_iterator m(log.begin(), log.end(), line), end; m != end; ++m)
        served.push_back({(*m)[1], (*m)[2]});
    return served;
}

// The cells of one field in the rows of one request code, joined by commas.
std::string valuesOf(const Rows &rows, const std::vector<std::string> &fields,
                     const std::string &code, const std::string &field) {
    // A field missing from the list leaves at equal to fields.size(), and at() below then throws
    // on the first matching row instead of reading a wrong column. The rows must carry the request
    // code in column 0.
    size_t at = 0;
    while (at < fields.size() && fields[at] != field)
        at++;
    std::string values;
    // Empty until the first matching row, so an empty cell still keeps its place: the cells "" and
    // "68656c6c6f" give ",68656c6c6f".
    const char *separator = "";
    for (const std::vector<std::string> &row : rows)
        if (row.at(0) == code) {
            values += separator + row.at(at);
            separator = ",";
        }
    return values;
}

// What one reply shows for a value repeated per port: 20 cells, as many as the jw switch has in
// FABRIC, joined by '|'. A function that gives 7 for port 3 and 0 elsewhere yields
// "0|0|0|7|0|...". The parameter is a plain function pointer, so the lambdas passed to it cannot
// capture anything.
std::string jwColumn(long long (*value)(int port)) {
    std::string cells;
    for (int port = 0; port < 20; port++)
        cells += (port ? "|" : "") + std::to_string(value(port));
    return cells;
}

class DissectorTestPort : public DissectorTest {};

// Requests are rows of {code, frame, field...}; replies of {code, request frame, field...}.
const std::vector<std::string> REQUEST_FIELDS = {
    "kxtest.type",        "frame.number",          "_ws.col.Info",
    "kxtest.length",      "kxtest.extended.index", "kxtest.ethernet_port",
    "kxtest.web.user",    "kxtest.task",           "kxtest.serial.txlen",
    "kxtest.serial.data"};
// Column 0 holds the code of the request being answered, which lets valuesOf() select replies the
// same way as requests; column 1 is the key into codeOfFrame.
const std::vector<std::string> REPLY_FIELDS = {
    "kxtest.request_type",   "kxtest.response_to",    "tcp.segment.count",
    "kxtest.version",        "kxtest.uptime",         "kxtest.extended.count",
    "kxtest.extended.value", "kxtest.ethernet",       "kxtest.ethernet_port",
    "kxtest.serial.result",  "kxtest.serial.data",    "kxtest.counters.ports",
    "kxtest.counters.good",  "kxtest.counters.bad",   "kxtest.jw.port",
    "kxtest.jw.good",        "kxtest.jw.bad",         "kxtest.jw.bad_routes",
    "kxtest.integer"};

TEST_F(DissectorTestPort, NamesEveryRequestAndDecodesEachReplyByItsRequest) {
    // Segments of at most 1448 bytes, as on Ethernet (no larger ones handed to the
    // capture before segmentation): the larger records must be reassembled.
    ASSERT_EQ(0, system("ip link set lo mtu 1500 gso_max_size 1500"));
    // Recording begins before any program connects, so the key that opens the first connection is
    // in the file too.
    startCapture();
    Simulator sim({"-v"}, FABRIC);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // One option can cost several requests: the extended values take one request for the count and
    // then one per value. The active port is set to 3 here, and the code 7 reply is later expected
    // to show that same 3.
    RunResult kx = runProgram(
        binPath("swdiag"),
        {"127.0.0.2", "-get-version-string", "-get-uptime", "-get-extended-values",
         "-get-ethernet-address", "-set-active-ethernet-port", "3", "-serial-test",
         "-stop-update", "-start-update", "-debug", "-set-web-password", "bob", "secret",
         "-disable", "tSnmpd", "-get-packet-counts", "-reboot"});
    EXPECT_EQ(0, kx.exitStatus) << kx.out;
    // A serial echo of "hello" to the card on port 1.
    RunResult poke = runProgram(binPath("mcupoke"),
                                {"127.0.0.2", "1", "1", "5", "0x68", "0x65", "0x6c", "0x6c", "0x6f"});
    EXPECT_NE(std::string::npos, poke.out.find("result is 5")) << poke.out;
    // The jw switch is a second address in the same scenario; its packet counts are the one source
    // of code 36 below.
    RunResult jw = runProgram(binPath("swdiag"), {"127.0.0.3", "-get-jw-packet-counts"});
    EXPECT_EQ(0, jw.exitStatus) << jw.out;
    // Stopped before the capture, so that the end of its connections is recorded, and before its
    // output is read as the finished log.
    sim.stop();
    std::string file = stopCapture();

    // Every request swsim served, in order, with its code and name.
    Rows requests = tshark.fields(file, "kxtest.length && !kxtest.response_to", REQUEST_FIELDS);
    auto served = requestsServed(sim.output());
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(served.size(), requests.size()) << sim.output();
    // Request code by frame number, filled here and used below to check that each reply was
    // decoded by the right request.
    std::map<std::string, std::string> codeOfFrame;
    for (size_t i = 0; i < served.size(); i++) {
        EXPECT_EQ(served[i].first, requests[i][0]);
        EXPECT_EQ(0u, requests[i][2].find(served[i].second + " request")) << requests[i][2];
        codeOfFrame[requests[i][1]] = requests[i][0];
    }
    std::vector<std::string> codes = column(requests, 0);
    // The set removes repeats, such as code 4 sent three times and code 8 sent twice. Code 12, the
    // link test, is absent because it has its own test below.
    EXPECT_EQ((std::set<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                     "11", "14", "15", "16", "36"}),
              std::set<std::string>(codes.begin(), codes.end()));
    EXPECT_EQ("0,1,2", valuesOf(requests, REQUEST_FIELDS, "4", "kxtest.extended.index"));
    EXPECT_EQ("3", valuesOf(requests, REQUEST_FIELDS, "6", "kxtest.ethernet_port"));
    EXPECT_EQ("bob", valuesOf(requests, REQUEST_FIELDS, "14", "kxtest.web.user"));
    EXPECT_EQ("tSnmpd", valuesOf(requests, REQUEST_FIELDS, "15", "kxtest.task"));
    // Code 8 was sent twice: first by -serial-test with nothing to transmit, then by mcupoke with
    // 5 bytes. The pairs below follow that order.
    EXPECT_EQ("0,5", valuesOf(requests, REQUEST_FIELDS, "8", "kxtest.serial.txlen"));
    EXPECT_EQ(",68656c6c6f", valuesOf(requests, REQUEST_FIELDS, "8", "kxtest.serial.data"));
    // The record has the same length whether it carries 0 or 5 bytes of serial data.
    EXPECT_EQ("8192,8192", valuesOf(requests, REQUEST_FIELDS, "8", "kxtest.length"));
    EXPECT_EQ("60", valuesOf(requests, REQUEST_FIELDS, "36", "kxtest.length"));

    // Each reply names the request it answers and shows what the scenario served.
    Rows replies = tshark.fields(file, "kxtest.response_to", REPLY_FIELDS);
    ASSERT_EQ(requests.size(), replies.size());
    // An unknown frame number makes the map return an empty string, which equals no code, so a
    // reply linked to a wrong frame fails here.
    for (const std::vector<std::string> &reply : replies)
        EXPECT_EQ(codeOfFrame[reply[1]], reply[0]) << "reply to frame " << reply[1];
    // One field of the replies to one request code. The values are a std::string, not a pointer,
    // because jwColumn() returns temporaries that must outlive the table's initialisation.
    struct Expected {
        const char *code, *field;
        std::string values;
    };
    // Commas separate replies and '|' separates the values inside one reply. 0x100000005 is
    // 4294967301, beyond 32 bits, so a counter cut to its low word would show 5. Ports the
    // scenario leaves alone count 1000 times their position from one, hence 1000 and 3000 around
    // it. The jw port numbers restart after 16: index 15 gives 16, index 16 gives 1 and index 19
    // gives 4.
    const Expected expected[] = {
        {"0", "kxtest.version", "KX Switch Firmware v0.99 (sim)"},
        {"2", "kxtest.uptime", "86400"},
        {"3", "kxtest.extended.count", "3"},
        {"4", "kxtest.extended.value", "10,-20,30"},
        {"4", "kxtest.integer", "10,-20,30"},
        {"5", "kxtest.ethernet", "00:a0:c9:01:02:0f"},
        {"7", "kxtest.ethernet_port", "3"},
        {"8", "kxtest.serial.result", "0,5"},
        {"8", "kxtest.serial.data", ",68656c6c6f"},
        {"16", "kxtest.counters.ports", "3"},
        {"16", "kxtest.counters.good", "1000|4294967301|3000"},
        {"16", "kxtest.counters.bad", "0|7|0"},
        {"36", "kxtest.jw.port", jwColumn([](int j) { return (long long)(j % 16 + 1); })},
        {"36", "kxtest.jw.good", jwColumn([](int j) { return 1000LL * (j + 1); })},
        {"36", "kxtest.jw.bad", jwColumn([](int j) { return j == 19 ? 0x1ffffffffLL : 0LL; })},
        {"36", "kxtest.jw.bad_routes", jwColumn([](int j) { return j == 3 ? 7LL : 0LL; })},
    };
    for (const Expected &e : expected)
        EXPECT_EQ(e.values, valuesOf(replies, REPLY_FIELDS, e.code, e.field)) << e.field;
    // The whole counters reply is 6164 bytes, so segments of 1448 make at least five. An empty
    // cell, from a reply that needed no reassembly, becomes 0 and fails as well.
    EXPECT_LT(1, atoi(valuesOf(replies, REPLY_FIELDS, "16", "tcp.segment.count").c_str()))
        << "the counters reply was not cut into segments";

    // Read twice, as Wireshark does, each request links to its reply as well.
    std::map<std::string, std::string> replyOfRequest;
    // Turns the replies' links round: from request frame to reply frame.
    for (const std::vector<std::string> &row :
         tshark.fields(file, "kxtest.response_to", {"frame.number", "kxtest.response_to"}))
        replyOfRequest[row[1]] = row[0];
    // A request precedes its reply, so the reply's frame number is not yet known when the request
    // is first decoded; -2 makes tshark take a second pass.
    Rows linked = tshark.fields(file, "kxtest.response_in",
                                {"frame.number", "kxtest.response_in"}, {"-2"});
    EXPECT_EQ(requests.size(), linked.size());
    for (const std::vector<std::string> &row : linked)
        EXPECT_EQ(replyOfRequest[row[0]], row[1]) << "request in frame " << row[0];

    // Every connection opens with the built-in key and ends with the farewell byte (swdiag
    // ends the jw one too, after its option); nothing is amiss.
    EXPECT_EQ(std::vector<std::string>(requests.size(), "1"),
              column(tshark.fields(file, "kxtest.key", {"kxtest.key.default"}), 0));
    // As many farewells as requests, like the keys above: each request has a connection of its
    // own.
    EXPECT_EQ(requests.size(), tshark.fields(file, "kxtest.farewell", {"frame.number"}).size());
    EXPECT_EQ(0u, expertsBySwitch(file, "kxtest").size());
    expectRobustDecoding(file);
}

TEST_F(DissectorTestPort, LinkTestMessagesAndTheirNumberedEchoes) {
    startCapture();
    Simulator sim({"-v", "-s", "127.0.0.2"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // A tenth of a second of messages once the test runs, then Ctrl-C. Ended within its
    // first second, swdiag reports the test failed: the capture is what counts here.
    TempDir logs;
    // Started in the background, since the link test has to be interrupted while it runs.
    ChildProcess swdiag;
    ASSERT_TRUE(swdiag.start(binPath("swdiag"), {"127.0.0.2", "-test-link", "100"}, {},
                             logs.path("out"), logs.path("err")));
    // Looks every 10 ms, for about 10 seconds of sleep at most. Running out of time is not
    // reported here; the assertion on the same text after the capture has ended does that.
    for (int waited = 0; waited < 10000 && sim.output().find("link test, message size 100") ==
                                                std::string::npos; waited += 10)
        usleep(10 * 1000);
    usleep(100 * 1000);
    swdiag.signal(SIGINT);
    // Not fatal, so the simulator and the capture are still ended in order if swdiag hangs.
    EXPECT_TRUE(swdiag.waitEnd(5000));
    sim.stop();
    std::string file = stopCapture();
    ASSERT_NE(std::string::npos, sim.output().find("link test, message size 100"));

    // Selects on the link fields and not on kxtest.length as the first test does, because the
    // length word comes with the first message alone.
    Rows sent = tshark.fields(file, "kxtest.link.mtu && !kxtest.response_to",
                              {"frame.number", "kxtest.link.message", "kxtest.link.mtu",
                               "kxtest.length", "kxtest.type"});
    Rows echoes = tshark.fields(file, "kxtest.link.mtu && kxtest.response_to",
                                {"kxtest.response_to", "kxtest.link.message",
                                 "kxtest.link.mtu", "kxtest.link.received"});
    // Two messages at least, so that the numbering is seen to advance; this also makes sent[0]
    // valid.
    ASSERT_LE(2u, sent.size());
    ASSERT_EQ(sent.size(), echoes.size());
    EXPECT_EQ("100", sent[0][3]);  // the length word, sent once
    EXPECT_EQ("12", sent[0][4]);
    // Messages count from 1, so row 0 must be message 1, answered by an echo numbered 1 with a
    // received count of 1. A message the switch missed would leave that count behind the number.
    for (size_t i = 0; i < sent.size(); i++) {
        std::string number = std::to_string(i + 1);
        EXPECT_EQ(number, sent[i][1]);
        EXPECT_EQ("100", sent[i][2]);
        EXPECT_EQ(sent[i][0], echoes[i][0]) << "echo " << number;
        EXPECT_EQ(number, echoes[i][1]);
        EXPECT_EQ("100", echoes[i][2]);
        EXPECT_EQ(number, echoes[i][3]) << "the switch's count of messages received";
    }
    // One farewell for the whole run: the messages share a single connection.
    EXPECT_EQ(1u, tshark.fields(file, "kxtest.farewell", {"frame.number"}).size());
    EXPECT_EQ(0u, expertsBySwitch(file, "kxtest").size());
}

TEST_F(DissectorTestPort, AKeyOfTheEnvironmentFramesTheRequestsAsWell) {
    const std::string key = "Our own test-port key, of forty-one bytes";
    // Keeps the "41" expected below true if the text of the key is edited.
    ASSERT_EQ(41u, key.size());
    startCapture();
    // The simulator and swdiag get the same environment list, so both ends use the same key.
    SimulatorSetup setup;
    setup.options = {"-s", "127.0.0.2"};
    setup.env = {"KX_TEST_KEY=" + key};
    Simulator sim(setup);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunOptions keyed;
    keyed.env = setup.env;
    RunResult r = runProgram(binPath("swdiag"), {"127.0.0.2", "-get-ethernet-address"}, keyed);
    // The last four bytes, 7f:00:00:02, are the switch's address 127.0.0.2. A right answer shows
    // that both ends agreed on the key before the capture is examined.
    EXPECT_EQ("02:00:7f:00:00:02\n", r.out);
    sim.stop();
    std::string file = stopCapture();

    Rows keys = tshark.fields(file, "kxtest.key",
                              {"kxtest.key.default", "kxtest.key.length", "kxtest.key"});
    ASSERT_EQ(1u, keys.size());
    // The key in lower-case hex, two digits a byte: 'O' is 0x4f and gives "4f". The loop variable
    // is unsigned so that a byte above 0x7f cannot give a negative index.
    std::string keyBytes;
    for (unsigned char c : key)
        keyBytes += "0123456789abcdef"[c >> 4] + std::string(1, "0123456789abcdef"[c & 15]);
    EXPECT_EQ((std::vector<std::string>{"0", "41", keyBytes}), keys[0]);
    // The reply still decodes, so the dissector found where this key ends. at() throws if there is
    // no reply row.
    EXPECT_EQ("02:00:7f:00:00:02",
              tshark.fields(file, "kxtest.response_to", {"kxtest.ethernet"}).at(0).at(0));
}

// A switch per fault of its test port, the option that meets it, and the expert
// information the exchange gets.
struct FaultCase {
    // fault is the text that follows "fault test-port " in the scenario, and its last number is
    // the code of the request it strikes. message need only be a part of what the dissector says.
    // Each address must be used once, as the results are looked up by it.
    const char *address, *fault, *option, *kind, *message;
};

// The option in each row must send the request named by the fault's code: -get-uptime sends code
// 2, and -get-extended-values starts with the count, code 3.
const FaultCase FAULTS[] = {
    {"127.0.0.2", "close-mid-reply 16", "-get-packet-counts", "closed",
     "The connection closed inside the reply to KX_TEST_GET_PACKET_COUNTERS"},
    {"127.0.0.3", "close-after-sent=6 0", "-get-version-string", "closed",
     "The connection closed inside the reply to KX_TEST_VERSION_STRING"},
    {"127.0.0.4", "close-before-reply 7", "-get-active-ethernet-port", "closed",
     "The switch closed the connection without replying to KX_TEST_GET_ACTIVE_ETHERNET_PORT"},
    {"127.0.0.5", "wrong-length=8 2", "-get-uptime", "unexpected",
     "8 bytes: a KX_TEST_GET_UPTIME reply has 12 (the client refuses it)"},
    {"127.0.0.6", "extra-bytes=4 3", "-get-extended-values", "extra", "4 bytes after the reply"},
};

TEST_F(DissectorTestPort, FaultyExchangesAreMarkedWithExpertInformation) {
    std::string scenario;
    for (const FaultCase &c : FAULTS)
        scenario += std::string("switch ") + c.address + "\nfault test-port " + c.fault + "\n";
    startCapture();
    Simulator sim({}, scenario);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // What the tools print or return is ignored, as they meet broken exchanges; the capture alone
    // is judged.
    for (const FaultCase &c : FAULTS)
        runProgram(binPath("swdiag"), {c.address, c.option});
    sim.stop();
    std::string file = stopCapture();

    std::map<std::string, ExpertsSeen> seen = expertsBySwitch(file, "kxtest");
    for (const FaultCase &c : FAULTS) {
        // The set must hold exactly the one kind, so a second kind on the same exchange fails too.
        // A switch without expert information gives an empty set and fails, not a crash.
        EXPECT_EQ(std::set<std::string>{c.kind}, seen[c.address].kinds) << c.fault;
        EXPECT_NE(std::string::npos, seen[c.address].messages.find(c.message))
            << c.fault << ":\n" << seen[c.address].messages;
    }
    expectRobustDecoding(file);
}

}  // namespace
