// swsim's rollcall as a client sees it on the wire: who answers a broadcast query, from
// which address and port, in which order, with which bytes; what an acknowledgement
// silences; and how each rollcall fault bends the answer.
#include <gtest/gtest.h>

#include "hex.h"
#include "simulator.h"
#include "udp_endpoint.h"

using namespace kxtest;

namespace {

// Port the switches listen on, and the source port of an answer without a fault. The address
// strings expected below spell out 4004 themselves, so a change here has to be made there too.
const int rollcallPort = 4004;
// Query, answer and acknowledgement are two 32-bit words: a type (0, 1, 2) and the instance, which
// an answer repeats from the query. The answer is kept as hex text because it is compared with
// hex(), while the other two are raw bytes to send.
const std::string query = bytes("00 00 00 00  12 34 56 78");   // instance 0x12345678
const std::string answer = "00 00 00 01 12 34 56 78";
const std::string ack = bytes("00 00 00 02  12 34 56 78");

// "127.0.0.2:4004" for each datagram, in the order received.
std::vector<std::string> senders(const std::vector<Datagram> &datagrams) {
    std::vector<std::string> from;
    for (const Datagram &d : datagrams)
        from.push_back(d.from + ":" + std::to_string(d.fromPort));
    return from;
}

// Collects until no more arrives instead of waiting for a known number of datagrams, so a surplus
// answer shows up in the result and silence gives an empty vector.
std::vector<Datagram> broadcastQuery(UdpEndpoint &client, const std::string &q = query) {
    client.sendTo("255.255.255.255", rollcallPort, q);
    return client.receiveUntilQuiet(200);
}

}  // namespace

TEST(Rollcall, KxSwitchesAnswerInOrderFromTheirOwnAddressAndPort4004) {
    Simulator sim({"-s", "127.0.0.4", "-s", "127.0.0.3:jw", "-s", "127.0.0.2", "-s", "127.0.0.9"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    UdpEndpoint client("0.0.0.0");
    std::vector<Datagram> got = broadcastQuery(client);
    EXPECT_EQ(senders(got), (std::vector<std::string>{"127.0.0.4:4004", "127.0.0.2:4004",
                                                       "127.0.0.9:4004"}));
    for (const Datagram &d : got)
        EXPECT_EQ(answer, hex(d.data));
}

TEST(Rollcall, AnAcknowledgementSilencesTheSwitchForThatInstanceOnly) {
    Simulator sim({"-s", "127.0.0.2", "-s", "127.0.0.3"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    UdpEndpoint client("0.0.0.0");
    ASSERT_EQ(2u, broadcastQuery(client).size());
    client.sendTo("127.0.0.2", rollcallPort, ack);
    EXPECT_EQ(senders(broadcastQuery(client)), std::vector<std::string>{"127.0.0.3:4004"});

    std::vector<Datagram> next = broadcastQuery(client, bytes("00 00 00 00  00 00 00 07"));
    EXPECT_EQ(senders(next), (std::vector<std::string>{"127.0.0.2:4004", "127.0.0.3:4004"}));
    for (const Datagram &d : next)
        EXPECT_EQ("00 00 00 01 00 00 00 07", hex(d.data));
}

TEST(Rollcall, AQuerySentToOneSwitchIsAnsweredByItAlone) {
    Simulator sim({"-s", "127.0.0.2", "-s", "127.0.0.3"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    UdpEndpoint client;
    client.sendTo("127.0.0.3", rollcallPort, query);
    std::vector<Datagram> got = client.receiveUntilQuiet(200);
    // Must stop the test on a mismatch, since got[0] is read next.
    ASSERT_EQ(senders(got), std::vector<std::string>{"127.0.0.3:4004"});
    EXPECT_EQ(answer, hex(got[0].data));
}

TEST(Rollcall, FaultsBendTheAnswer) {
    const struct {
        const char *fault;
        std::string expected;  // every answer's bytes, in hex
        // Number of datagrams expected from the single switch; a bare count also covers "silent",
        // where there is nothing to compare.
        size_t answers;
        bool fromPort4004;
    } cases[] = {
        {"wrong-instance", "00 00 00 01 12 34 56 79", 1, true},
        {"wrong-type", "00 00 00 02 12 34 56 78", 1, true},
        {"wrong-length", "00 00 00 01 12 34 56 78 00 00 00 00", 1, true},
        {"wrong-length=4", "00 00 00 01", 1, true},
        {"wrong-port", answer, 1, false},
        {"repeat=3", answer, 3, true},
        {"silent", "", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // A new simulator per fault, as each scenario holds one switch with one rollcall fault.
        Simulator sim({}, std::string("switch 127.0.0.5\nfault rollcall ") + c.fault + "\n");
        ASSERT_TRUE(sim.ready()) << sim.errors();
        UdpEndpoint client("0.0.0.0");
        std::vector<Datagram> got = broadcastQuery(client);
        ASSERT_EQ(c.answers, got.size());
        for (const Datagram &d : got) {
            EXPECT_EQ("127.0.0.5", d.from);
            // For wrong-port the test pins just that the source is not 4004, not which port it is.
            EXPECT_EQ(c.fromPort4004, d.fromPort == rollcallPort) << d.fromPort;
            EXPECT_EQ(c.expected, hex(d.data));
        }
    }
}

TEST(Rollcall, RepeatingSwitchAnswersEvenAfterTheAcknowledgement) {
    // Without a number, repeat means two answers; the count stays two after the acknowledgement.
    Simulator sim({}, "switch 127.0.0.5\nfault rollcall repeat\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    UdpEndpoint client("0.0.0.0");
    EXPECT_EQ(2u, broadcastQuery(client).size());
    client.sendTo("127.0.0.5", rollcallPort, ack);
    EXPECT_EQ(2u, broadcastQuery(client).size());
}

TEST(Rollcall, AThousandSwitchesEachAnswerOneQueryInOrder) {
    Simulator sim({"--count", "1000", "--base", "127.0.1.1"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    UdpEndpoint client("0.0.0.0");
    std::vector<Datagram> got = broadcastQuery(client);
    std::vector<std::string> expected;
    for (int n = 257; n < 257 + 1000; n++)
        expected.push_back("127.0." + std::to_string(n / 256) + "." + std::to_string(n % 256) +
                           ":4004");
    EXPECT_EQ(expected, senders(got));
}
