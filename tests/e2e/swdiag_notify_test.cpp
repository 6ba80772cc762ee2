// swdiag -notify against swsim: registration with one switch or with every switch found,
// the mask words as the switches receive them, the listener printing a line for every
// 32-byte datagram and nothing for any other, and the failures of its set-up.
#include "e2e.h"
#include "hex.h"
#include "sim_control.h"

using namespace kxtest;

// The two mask words select types 16 and 33: type n is bit (n - 1) % 32 of word (n - 1) / 32. So
// 16 is bit 15 of the first word, 0x8000, and 33 is bit 0 of the second, 0x1.
TEST(SwdiagNotify, ListenerPrintsALineForEvery32ByteDatagramOnly) {
    ControlledSimulator fabric({"-s", "127.0.0.2"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    int port = 0;
    RunResult r = runWhile(binPath("swdiag"), {"127.0.0.2", "-notify", "8000", "1"},
                           stoppedAfter(LISTENER_MS), [&] {
        // Nothing may be sent before the registration arrives, because it carries the port swdiag
        // listens on. The port is kept outside the lambda for the check of the output afterwards.
        std::string registration = fabric.awaitRegistration("127.0.0.2", QUICK_REGISTRATION_MS);
        port = registeredPort(registration);
        EXPECT_EQ(registrationOf(port, "0x8000 0x1"), registration);
        UdpEndpoint sender;
        // 31 and 33 bytes sit on either side of the accepted size; the exact output below has no
        // line for them.
        sender.sendTo("127.0.0.1", port, std::string(31, '\x01'));
        sender.sendTo("127.0.0.1", port, std::string(33, '\x01'));
        // Big-endian words: type 0, then eight bytes that are not printed, slot 1, low 2, high 3,
        // index 4 and a last word of 0. The listener prints it although the sender is no switch
        // and type 0 is not in the mask.
        sender.sendTo("127.0.0.1", port, bytes("00 00 00 00 ee ee ee ee ee ee ee ee 00 00 00 01"
                                               "00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 00"));
        EXPECT_EQ("ok sent 1",
                  fabric.tell("notify 127.0.0.2 16 slot 2 low -7 high 9 index 5 part 11"));
        // Type 15 would be bit 14, which is clear, so here the switch holds the notification back;
        // the listener itself does not filter.
        EXPECT_EQ("ok sent 0: type 15 not selected", fabric.tell("notify 127.0.0.2 15"));
        EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.2 33 index 1 part 24"));
    });
    // Fields left out of a notify command arrive as 0, as in the line for type 33.
    EXPECT_EQ("using udp port " + std::to_string(port) + "\n"
              "127.0.0.1 ? (0) low: 2 high: 3 ? 4 slot 1\n"
              "127.0.0.2 invalidRouteTrap (16) low: -7 high: 9 XbarPort 5 slot 2\n"
              "127.0.0.2 noCableTrap (33) low: 0 high: 0 XPort 1 slot 0\n",
              r.out);
    expectStopped(r);
}

// "10" without a prefix must reach the switch as 0x10, not as ten. The disabling message follows
// the first word alone, while the run ends without listening only when both words are zero, as the
// pair 0 and 4 shows.
TEST(SwdiagNotify, MaskWordsAreHexadecimalAndZeroOnlyDisables) {
    ControlledSimulator fabric({"-s", "127.0.0.2"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    const struct {
        std::vector<std::string> options;
        const char *types;
        bool listens;
        const char *before;  // printed before the port line
    } cases[] = {
        {{"-notify", "10"}, "0x10 0x0", true, ""},
        {{"-notify", "0x10", "ff"}, "0x10 0xff", true, ""},
        {{"-notify", "0", "4"}, "0x0 0x4", true, "just disabling notify.\n"},
        {{"-notify", "0"}, "0x0 0x0", false, "just disabling notify.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> args{"127.0.0.2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = runProgram(binPath("swdiag"), args, stoppedAfter(1000));
        int port = usedPort(r.out);
        EXPECT_EQ(std::string(c.before) + "using udp port " + std::to_string(port) + "\n", r.out);
        // The port taken from the output must also be the one the switch recorded. The switch
        // still holds the registration after swdiag has gone, and a zero mask is stored as a
        // registration too, not as none.
        EXPECT_EQ(registrationOf(port, c.types), fabric.tell("registration 127.0.0.2"));
        if (c.listens)
            expectStopped(r);
        else
            EXPECT_EQ(0, r.exitStatus);
    }
}

TEST(SwdiagNotify, SetUpFailures) {
    ControlledSimulator fabric({}, "switch 127.0.0.2\nswitch 127.0.0.6\nfault test-port refuse\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();

    RunResult noField = runProgram(binPath("swdiag"), {"127.0.0.2", "-notify"});
    EXPECT_EQ("expected types field\n" + SWDIAG_USAGE, noField.out);
    EXPECT_EQ(1, noField.exitStatus);

    RunResult refused = runProgram(binPath("swdiag"), {"127.0.0.6", "-notify", "1"});
    EXPECT_EQ("connect failed\nopen failed\n", refused.out);
    EXPECT_EQ(1, refused.exitStatus);

    {
        // The block gives the ports back before the next case, which would otherwise fail at
        // binding and not reach the look-up of its own address.
        LastFreePortTaken portsTaken;
        RunResult noPort = runProgram(binPath("swdiag"), {"127.0.0.2", "-notify", "1"});
        EXPECT_EQ("-notify failed\n", noPort.out);
        // The system's reason goes to standard error, while standard output carries only the
        // program's own line.
        EXPECT_EQ("binding datagram socket failed: Address already in use\n", noPort.err);
        EXPECT_EQ(1, noPort.exitStatus);
    }

    OwnNameUnresolvable noOwnAddress;
    RunResult noAddress = runProgram(binPath("swdiag"), {"127.0.0.2", "-notify", "1"});
    EXPECT_EQ("couldn't get our ip address\n-notify failed\n", noAddress.out);
    EXPECT_EQ(1, noAddress.exitStatus);
    EXPECT_EQ("ok none", fabric.tell("registration 127.0.0.2"));
}

// The jw switch does not answer the rollcall, so two of the three simulated switches are counted
// and registered.
TEST(SwdiagNotify, AllSwitchModeRegistersEverySwitchThenListens) {
    ControlledSimulator fabric({"-s", "127.0.0.3", "-s", "127.0.0.4:jw", "-s", "127.0.0.2"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    int port = 0;
    RunResult r = runWhile(binPath("swdiag"), {"-notify", "2"},
                           stoppedAfter(DISCOVERING_LISTENER_MS), [&] {
        std::string last = fabric.awaitRegistration("127.0.0.2", REGISTERED_WITHIN_MS);
        port = registeredPort(last);
        EXPECT_EQ(registrationOf(port, "0x2 0x0"), last);
        // Equal registrations mean one port, and so one socket, serves all the switches; the
        // listener tells them apart by the sender's address.
        EXPECT_EQ(last, fabric.tell("registration 127.0.0.3"));
        EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.3 2 slot 1 low 10 high 20 part 4"));
        EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.2 2 slot 3 part 4"));
    });
    EXPECT_EQ("2 kx switches\nusing udp port " + std::to_string(port) + "\n"
              "127.0.0.3\n127.0.0.2\n"
              "127.0.0.3 ucFirmwareFaultTrap (2) low: 10 high: 20 Uc 0 slot 1\n"
              "127.0.0.2 ucFirmwareFaultTrap (2) low: 0 high: 0 Uc 0 slot 3\n",
              r.out);
    expectStopped(r);
}

// With nothing to listen for, the run must end by itself with status 0, after every switch has
// received the zero mask.
TEST(SwdiagNotify, AllSwitchModeZeroMaskDisablesEverySwitchAndExits) {
    ControlledSimulator fabric({"-s", "127.0.0.3", "-s", "127.0.0.2"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    RunResult r = runProgram(binPath("swdiag"), {"-notify", "0"}, limitedTo(DISCOVERING_MS));
    int port = usedPort(r.out);
    EXPECT_EQ("2 kx switches\njust disabling notify.\nusing udp port " + std::to_string(port) +
                  "\n127.0.0.3\n127.0.0.2\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ(registrationOf(port, "0x0 0x0"), fabric.tell("registration 127.0.0.3"));
    EXPECT_EQ(registrationOf(port, "0x0 0x0"), fabric.tell("registration 127.0.0.2"));
}

// The refusing switch stands between two good ones to show both sides of the stop. Only its test
// port refuses, so it still answers the rollcall and is counted among the 3.
TEST(SwdiagNotify, AllSwitchModeStopsAtASwitchThatRefuses) {
    ControlledSimulator fabric({}, "switch 127.0.0.2\nswitch 127.0.0.6\nfault test-port refuse\n"
                                   "switch 127.0.0.3\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    RunResult r = runProgram(binPath("swdiag"), {"-notify", "1"}, limitedTo(DISCOVERING_MS));
    int port = usedPort(r.out);
    // Each address is printed before its switch is contacted, so the last one printed is the
    // switch that failed.
    EXPECT_EQ("3 kx switches\nusing udp port " + std::to_string(port) +
                  "\n127.0.0.2\n127.0.0.6\nconnect failed\n-notify failed\n",
              r.out);
    EXPECT_EQ(1, r.exitStatus);
    // The registration made before the failure stays in place; it is not undone when the run ends
    // with status 1.
    EXPECT_EQ(registrationOf(port, "0x1 0x0"), fabric.tell("registration 127.0.0.2"));
    EXPECT_EQ("ok none", fabric.tell("registration 127.0.0.3"));
}
