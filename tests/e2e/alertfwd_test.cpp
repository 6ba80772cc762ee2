// alertfwd against swsim: registration with named or discovered switches, every 32-byte
// datagram forwarded byte for byte to a receiver the test runs (and nothing else), the
// -v lines, the mask words in their three notations, and its failures.
#include "e2e.h"
#include "hex.h"
#include "sim_control.h"

using namespace kxtest;

namespace {

const char *fabricText = "switch 127.0.0.2\nethernet 00:a0:c9:01:02:03\n"
                         "switch 127.0.0.3\n"
                         "switch 127.0.0.6\nfault test-port refuse\n";

// A 32-byte datagram from the test itself, not from a switch.
const std::string foreign = bytes("00 00 00 05 01 02 03 04 05 06 ff ff 00 00 00 01"
                                  "00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 0c");

}  // namespace

TEST(Alertfwd, ForwardsEvery32ByteDatagramUnchangedAndPrintsItWithV) {
    ControlledSimulator fabric({}, fabricText);
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint monitor;
    std::string to = "127.0.0.1:" + std::to_string(monitor.port());
    int port = 0;
    std::vector<Datagram> forwarded;
    // The lambda runs while alertfwd is running, so the port and the forwarded datagrams are kept
    // in variables outside it and judged after the program has been stopped.
    RunResult r = runWhile(binPath("alertfwd"),
                           {"127.0.0.1", std::to_string(monitor.port()), "0x8000", "0", "-v",
                            "127.0.0.2", "127.0.0.3"},
                           stoppedAfter(LISTENER_MS), [&] {
        // Switches are registered in the order they are named, so once the last one is registered
        // the first must be too. Both must then hold the same port and masks, which the comparison
        // of the two replies checks.
        std::string last = fabric.awaitRegistration("127.0.0.3", QUICK_REGISTRATION_MS);
        port = registeredPort(last);
        EXPECT_EQ(registrationOf(port, "0x8000 0x0"), last);
        EXPECT_EQ(last, fabric.tell("registration 127.0.0.2"));
        UdpEndpoint sender;
        // One byte short, one byte long and exactly two notifications long: none of these may be
        // forwarded.
        for (size_t size : {31, 33, 64})
            sender.sendTo("127.0.0.1", port, std::string(size, '\x10'));
        // This datagram has type 5 although the mask 0x8000 asks for type 16. It must still be
        // forwarded, so the relay goes by length alone and leaves the choice of types to the
        // switches.
        sender.sendTo("127.0.0.1", port, foreign);
        EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.2 16 slot 2 low -7 high 9 "
                                           "index 5 part 11"));
        EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.3 16 index 300"));
        // Asks for one more than the three expected, so that a wrongly forwarded datagram would
        // show in the count.
        forwarded = monitor.receive(4, QUICK_REGISTRATION_MS);
    });
    ASSERT_EQ(3u, forwarded.size());
    EXPECT_BYTES_EQ(foreign, forwarded[0].data);
    // The fields are big-endian words around the Ethernet address: type 16 is 00 00 00 10, then
    // come the address, slot 2, low -7 as ff ff ff f9, high 9, index 5 and part 11 as 00 00 00 0b.
    EXPECT_BYTES_EQ(bytes("00 00 00 10 00 a0 c9 01 02 03 00 00 00 00 00 02"
                          "ff ff ff f9 00 00 00 09 00 00 00 05 00 00 00 0b"),
                    forwarded[1].data);
    // Fields left out of the notify command are zero, and index 300 is 00 00 01 2c.
    EXPECT_BYTES_EQ(bytes("00 00 00 10 02 00 7f 00 00 03 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 01 2c 00 00 00 00"),
                    forwarded[2].data);
    // Each -v line starts with the sender's IP address, so the test's own datagram shows
    // 127.0.0.1. The last word of a datagram selects the part name: 12 prints SanPort, 11
    // XbarPort, and 0 has no name and prints a question mark.
    EXPECT_EQ("2 kx switches\n"
              "forwarding traps to " + to + "\n"
              "using udp port " + std::to_string(port) + "\n"
              "listening for types 0x8000 0x0\n"
              "127.0.0.1 slotReestablishCommunicationTrap (5) low: 2 high: 3 SanPort 4 slot 1\n"
              "127.0.0.2 invalidRouteTrap (16) low: -7 high: 9 XbarPort 5 slot 2\n"
              "127.0.0.3 invalidRouteTrap (16) low: 0 high: 0 ? 300 slot 0\n",
              r.out);
    // The relay listens until it is stopped, so being stopped is the expected end here, not an
    // exit status of its own.
    expectStopped(r);
}

// A quick run of datagrams reaches the relay together, and is taken and sent on in batches:
// every notification still goes out unchanged, in the order it came, with its -v line, and
// each datagram of another length among them is dropped alone.
TEST(Alertfwd, ARunOfDatagramsKeepsEveryNotificationInOrder) {
    ControlledSimulator fabric({}, fabricText);
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint monitor;
    const int count = 200;  // within what the test's own receiving socket holds
    // Builds a notification that carries its own sequence number as the index, in bytes 24 to 27,
    // high byte first. Only the low two bytes are written: 199 gives 00 in byte 26 and c7 in byte
    // 27.
    auto notification = [](int index) {
        std::string data = bytes("00 00 00 05 01 02 03 04 05 06 00 00 00 00 00 00"
                                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0c");
        data[26] = (char)(index >> 8);
        data[27] = (char)index;
        return data;
    };
    std::vector<Datagram> forwarded;
    int port = 0;
    RunResult r = runWhile(binPath("alertfwd"),
                           {"127.0.0.1", std::to_string(monitor.port()), "1", "0", "-v",
                            "127.0.0.2"},
                           stoppedAfter(LISTENER_MS), [&] {
        port = registeredPort(fabric.awaitRegistration("127.0.0.2", QUICK_REGISTRATION_MS));
        UdpEndpoint sender;
        for (int i = 0; i < count; i++) {
            sender.sendTo("127.0.0.1", port, notification(i));
            // Adds a 33-byte datagram after every tenth notification, 20 in all, so 220 are sent
            // and 200 must come out.
            if (i % 10 == 0)
                sender.sendTo("127.0.0.1", port, notification(i) + "x");
        }
        // Only count datagrams are asked for, so one of the wrong length that got through would
        // push the others out of place and fail the comparison by index below.
        forwarded = monitor.receive(count, QUICK_REGISTRATION_MS);
    });
    expectStopped(r);
    ASSERT_EQ((size_t)count, forwarded.size());
    std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ((size_t)count + 4, lines.size()) << r.out;
    for (int i = 0; i < count; i++) {
        EXPECT_BYTES_EQ(notification(i), forwarded[i].data) << i;
        EXPECT_EQ("127.0.0.1 slotReestablishCommunicationTrap (5) low: 0 high: 0 SanPort " +
                      std::to_string(i) + " slot 0",
                  lines[4 + i]);
    }
}

TEST(Alertfwd, WithoutVForwardsSilently) {
    ControlledSimulator fabric({}, fabricText);
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint monitor;
    int port = 0;
    std::vector<Datagram> forwarded;
    // The host is printed as it was given, localhost and not its address. The masks 0 and 1 select
    // type 33: in these tests type t goes with bit t - 1 counted across both words, so 16 is
    // 0x8000 and 9 is 0x100 in the first word, while 33 is bit 0 of the second.
    RunResult r = runWhile(binPath("alertfwd"),
                           {"localhost", std::to_string(monitor.port()), "0", "1", "127.0.0.2"},
                           stoppedAfter(LISTENER_MS), [&] {
        port = registeredPort(fabric.awaitRegistration("127.0.0.2", QUICK_REGISTRATION_MS));
        EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.2 33"));
        // One more than expected is asked for, to catch a duplicate.
        forwarded = monitor.receive(2, QUICK_REGISTRATION_MS);
    });
    ASSERT_EQ(1u, forwarded.size());
    EXPECT_BYTES_EQ(bytes("00 00 00 21 00 a0 c9 01 02 03 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
                    forwarded[0].data);
    // The output ends with the masks line although a notification was forwarded, which is what
    // silence without -v means.
    EXPECT_EQ("1 kx switches\nforwarding traps to localhost:" + std::to_string(monitor.port()) +
                  "\nusing udp port " + std::to_string(port) + "\nlistening for types 0x0 0x1\n",
              r.out);
    expectStopped(r);
}

TEST(Alertfwd, MaskWordsInDecimalHexOrOctalSelectTheSameTypes) {
    ControlledSimulator fabric({}, fabricText);
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    // All three spell sixteen, and the program prints each back as 0x10. The fabric is shared, so
    // each run replaces the registration left by the one before.
    for (const char *mask : {"0x10", "16", "020"}) {
        SCOPED_TRACE(mask);
        RunResult r = runProgram(binPath("alertfwd"), {"127.0.0.1", "9", mask, "0", "127.0.0.2"},
                                 stoppedAfter(1000));
        // No code runs beside the program here, so the port is taken from its output afterwards.
        int port = usedPort(r.out);
        EXPECT_EQ("1 kx switches\nforwarding traps to 127.0.0.1:9\nusing udp port " +
                      std::to_string(port) + "\nlistening for types 0x10 0x0\n",
                  r.out);
        // Asked after the program has ended: stopping it does not withdraw its registration from
        // the switch.
        EXPECT_EQ(registrationOf(port, "0x10 0x0"), fabric.tell("registration 127.0.0.2"));
        expectStopped(r);
    }
}

TEST(Alertfwd, BothMasksZeroDisableEverySwitchAndExit) {
    ControlledSimulator fabric({}, fabricText);
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    // There is no time limit to stop this run, because with both masks zero the program must end
    // by itself. The zeros are given in two notations to show that the value counts, not the
    // spelling.
    RunResult r = runProgram(binPath("alertfwd"), {"127.0.0.1", "9", "0", "0x0", "127.0.0.3",
                                                   "127.0.0.2"});
    int port = usedPort(r.out);
    EXPECT_EQ("2 kx switches\nforwarding traps to 127.0.0.1:9\nusing udp port " +
                  std::to_string(port) + "\njust disabling notify.\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
    // Disabling is itself a registration with zero masks and the program's port, so the switches
    // report that and not "ok none", the reply for one that was never registered.
    for (const char *sw : {"127.0.0.3", "127.0.0.2"})
        EXPECT_EQ(registrationOf(port, "0x0 0x0"), fabric.tell(std::string("registration ") + sw));
}

TEST(Alertfwd, VWithoutNamesRegistersNothingAndListens) {
    ControlledSimulator fabric({}, fabricText);
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    // An argument after the masks, even -v alone, turns discovery off. The list of names is then
    // empty: the relay registers with nobody, yet still opens its port and listens.
    RunResult r = runProgram(binPath("alertfwd"), {"127.0.0.1", "9", "1", "0", "-v"},
                             stoppedAfter(1000));
    EXPECT_EQ("0 kx switches\nforwarding traps to 127.0.0.1:9\nusing udp port " +
                  std::to_string(usedPort(r.out)) + "\nlistening for types 0x1 0x0\n",
              r.out);
    expectStopped(r);
    // Shows that the zero count is real: a switch that was there to be discovered has been left
    // alone.
    EXPECT_EQ("ok none", fabric.tell("registration 127.0.0.2"));
}

TEST(Alertfwd, FailuresBeforeRelaying) {
    ControlledSimulator fabric({}, fabricText);
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();

    // The second mask is missing.
    RunResult usage = runProgram(binPath("alertfwd"), {"127.0.0.1", "9", "1"});
    EXPECT_EQ(alertfwdUsage(), usage.out);
    EXPECT_EQ(1, usage.exitStatus);

    // The names are counted before the host is looked up, so the count is printed but the
    // forwarding line is not. The .invalid domain is reserved and never resolves.
    RunResult badHost = runProgram(binPath("alertfwd"), {"nosuch.invalid", "9", "1", "0",
                                                         "127.0.0.2"});
    EXPECT_EQ("1 kx switches\ncouldn't get ip address for nosuch.invalid\n", badHost.out);
    EXPECT_EQ(1, badHost.exitStatus);

    RunResult refused = runProgram(binPath("alertfwd"), {"127.0.0.1", "9", "1", "0",
                                                         "127.0.0.6", "127.0.0.2"});
    EXPECT_EQ("2 kx switches\nforwarding traps to 127.0.0.1:9\nusing udp port " +
                  std::to_string(usedPort(refused.out)) + "\nconnect failed\n",
              refused.out);
    EXPECT_EQ(1, refused.exitStatus);
    EXPECT_EQ("ok none", fabric.tell("registration 127.0.0.2"));

    {
        // The block frees the ports before the next case, whose failure must come from the name
        // lookup alone.
        LastFreePortTaken portsTaken;
        RunResult noPort = runProgram(binPath("alertfwd"), {"127.0.0.1", "9", "1", "0",
                                                            "127.0.0.2"});
        EXPECT_EQ("1 kx switches\nforwarding traps to 127.0.0.1:9\n", noPort.out);
        // Unlike the other failures here, this one is reported on the error stream, so both
        // streams are checked.
        EXPECT_EQ("binding datagram socket failed: Address already in use\n", noPort.err);
        EXPECT_EQ(1, noPort.exitStatus);
    }

    OwnNameUnresolvable noOwnAddress;
    RunResult noAddress = runProgram(binPath("alertfwd"), {"127.0.0.1", "9", "1", "0",
                                                           "127.0.0.2"});
    // The port line is absent, so the failure comes before the port is announced and before any
    // switch is contacted.
    EXPECT_EQ("1 kx switches\nforwarding traps to 127.0.0.1:9\ncouldn't get our ip address\n",
              noAddress.out);
    EXPECT_EQ(1, noAddress.exitStatus);
    EXPECT_EQ("ok none", fabric.tell("registration 127.0.0.2"));
}

TEST(Alertfwd, WithoutNamesRegistersEveryDiscoveredSwitch) {
    ControlledSimulator fabric({}, "switch 127.0.0.3\nswitch 127.0.0.4 jw\nswitch 127.0.0.2\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint monitor;
    int port = 0;
    std::vector<Datagram> forwarded;
    RunResult r = runWhile(binPath("alertfwd"),
                           {"127.0.0.1", std::to_string(monitor.port()), "0x100", "0"},
                           stoppedAfter(DISCOVERING_LISTENER_MS), [&] {
        std::string last = fabric.awaitRegistration("127.0.0.2", REGISTERED_WITHIN_MS);
        port = registeredPort(last);
        EXPECT_EQ(last, fabric.tell("registration 127.0.0.3"));
        // Type 9 is the one selected by mask 0x100, bit 8.
        EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.3 9"));
        forwarded = monitor.receive(1, QUICK_REGISTRATION_MS);
    });
    ASSERT_EQ(1u, forwarded.size());
    EXPECT_BYTES_EQ(bytes("00 00 00 09 02 00 7f 00 00 03 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
                    forwarded[0].data);
    EXPECT_EQ("2 kx switches\nforwarding traps to 127.0.0.1:" + std::to_string(monitor.port()) +
                  "\nusing udp port " + std::to_string(port) + "\nlistening for types 0x100 0x0\n",
              r.out);
    expectStopped(r);
}
