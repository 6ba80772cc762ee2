// Scenario files and the command line of swsim: what a good file sets, the defaults of
// what it leaves out, and the message of every kind of mistake.
#include <gtest/gtest.h>

#include "Options.h"
#include "Scenario.h"
#include "scenario_text.h"

using namespace swsim;

TEST(Scenario, GoodFileSetsEverySwitchValue) {
    // The C++ compiler takes one level of backslashes away, so the parser sees \#7 and \n as
    // two-character escapes. The # after a backslash is text, while the # after "kx" starts a
    // comment.
    const char *text =
        "# two switches\n"
        "switch 127.0.0.2 kx          # starts a switch block\n"
        "version KX Switch Firmware v0.99 \\#7 (sim)\\nsecond line\n"
        "uptime 1234 frozen\n"
        "extended 10 -20 0x30\n"
        "extended-count 5\n"
        "ethernet 00:a0:c9:01:02:03\n"
        "active-port 1\n"
        "good 0 4294967295\n"
        "bad 1 0x100000005\n"
        "good 2-3 7\n"
        "ports 24\n"
        "claim-ports 500\n"
        "reboot-downtime 5\n"
        "fault test-port wrong-length=8 2\n"
        "fault test-port stall\n"
        "card 3 WIDE CTL\n"
        "card 0 none\n"
        "\n"
        "switch 127.0.0.3 jw\n"
        "ports 20\n"
        "bad-routes 3 7\n";
    // The name "s" that parsed() passes to the parser turns up in each origin and error message as
    // "s:LINE".
    std::vector<SwitchConfig> switches = parsed(text);
    // A wrong count has to end the test here, before the vector is indexed.
    ASSERT_EQ(switches.size(), 2u);

    const SwitchConfig &kx = switches[0];
    EXPECT_EQ(addressText(kx.address), "127.0.0.2");
    EXPECT_EQ(kx.family, Family::kx);
    EXPECT_EQ(kx.origin, "s:2");
    // The parser has turned \# into a plain # and \n into a real line break; "(sim)" and the inner
    // spaces are kept as written.
    EXPECT_EQ(kx.version, "KX Switch Firmware v0.99 #7 (sim)\nsecond line");
    EXPECT_EQ(kx.uptime, 1234);
    EXPECT_TRUE(kx.uptimeFrozen);
    // Values may be negative or hex: 0x30 arrives as 48.
    EXPECT_EQ(kx.extended, (std::vector<int>{10, -20, 48}));
    EXPECT_EQ(kx.extendedCount, 5);
    EXPECT_EQ(kx.ethernet, (std::array<unsigned char, 6>{0x00, 0xa0, 0xc9, 0x01, 0x02, 0x03}));
    EXPECT_EQ(kx.activePort, 1);
    EXPECT_EQ(kx.ports, 24);
    EXPECT_EQ(kx.claimPorts, 500);
    // Counters are wider than 32 bits: this is the largest 32-bit value, and the bad counter of
    // port 1, 0x100000005, lies beyond it.
    EXPECT_EQ(kx.good.at(0), 4294967295u);
    EXPECT_EQ(kx.bad.at(1), 0x100000005u);
    // Port 3 is the upper end of the range "2-3", which shows that ranges include their last port.
    EXPECT_EQ(kx.good.at(3), 7u);
    EXPECT_EQ(kx.rebootDowntime, 5);
    // Faults are kept per service. at() throws if the service has no entry, which makes a lost
    // fault line fail the test.
    const FaultList &faults = kx.faults.at(testPortService);
    ASSERT_EQ(faults.all().size(), 2u);
    // Both faults could serve code 2, since the stall names no code. The one limited to code 2 is
    // returned; it is also the first in the file, so this check does not tell which of the two
    // reasons decides.
    EXPECT_EQ(faults.forCode(2)->text(), "wrong-length=8 2");
    // Code 3 has no fault of its own, so it falls to the one without a code.
    EXPECT_EQ(faults.forCode(3)->text(), "stall");
    // Slot 1 is set by no line of the text, so its card is a default that survives when other
    // slots are given. "card 0 none" leaves slot 0 without an entry, and the card name of slot 3
    // keeps its space.
    EXPECT_EQ(kx.cards, (std::map<int, std::string>{{1, "PX6G"}, {3, "WIDE CTL"}}));

    const SwitchConfig &jw = switches[1];
    EXPECT_EQ(jw.family, Family::jw);
    EXPECT_EQ(jw.ports, 20);
    // "bad-routes 3 7" reads as port 3, value 7.
    EXPECT_EQ(jw.badRoutes.at(3), 7);
}

TEST(Scenario, RollcallFaultsAndScheduledCommands) {
    // The "at" lines name no address: a scheduled command takes that of the switch block it stands
    // in, unlike the control command, which spells out its address.
    const char *text =
        "switch 127.0.0.2\n"
        "fault rollcall wrong-length=4\n"
        "fault rollcall repeat\n"
        "at 2.5 notify 16 slot 2 low -1 high 0x7 index 5 part 11 count 3\n"
        "switch 127.0.0.3 jw\n"
        "at 0 bad-routes 2-4 9\n";
    std::vector<SwitchConfig> switches = parsed(text);
    ASSERT_EQ(switches.size(), 2u);
    // Rollcall faults take no request code, so they are checked as a list in file order.
    const std::vector<Fault> &faults = switches[0].faults.at(rollcallService).all();
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].text(), "wrong-length=4");
    EXPECT_EQ(faults[1].text(), "repeat");

    ASSERT_EQ(switches[0].script.size(), 1u);
    const ScheduledCommand &notify = switches[0].script[0];
    // Seconds in the file, milliseconds in the result: 2.5 becomes 2500.
    EXPECT_EQ(notify.delayMs, 2500);
    EXPECT_EQ(notify.command.kind, Command::Kind::notify);
    EXPECT_EQ(addressText(notify.command.address), "127.0.0.2");
    const NotifyEvent &e = notify.command.event;
    // Fields in the order type, slot, low, high, index, part, count. In the text each one after
    // the type is a name and value pair; low accepts -1 and high accepts hex.
    EXPECT_EQ((std::vector<int>{e.type, e.slot, e.low, e.high, e.index, e.partType, e.count}),
              (std::vector<int>{16, 2, -1, 7, 5, 11, 3}));

    ASSERT_EQ(switches[1].script.size(), 1u);
    const Command &routes = switches[1].script[0].command;
    EXPECT_EQ(routes.kind, Command::Kind::badRoutes);
    EXPECT_EQ(addressText(routes.address), "127.0.0.3");
    // A range is stored by its two ends, 2 and 4, with the value 9 beside it.
    EXPECT_EQ((std::vector<int>{routes.firstPort, routes.lastPort, routes.value}),
              (std::vector<int>{2, 4, 9}));
}

TEST(Scenario, DefaultsDeriveFromTheAddress) {
    // Two bare switch lines, one per family, so whatever is checked below comes from the defaults
    // alone.
    std::vector<SwitchConfig> switches = parsed("switch 127.1.2.3\nswitch 127.0.0.9 jw\n");
    ASSERT_EQ(switches.size(), 2u);
    const SwitchConfig &kx = switches[0];
    EXPECT_EQ(kx.family, Family::kx);
    EXPECT_EQ(kx.ethernet, (std::array<unsigned char, 6>{0x02, 0x00, 0x7f, 0x01, 0x02, 0x03}));
    EXPECT_EQ(kx.version, "KX switch firmware 1.0 (swsim 127.1.2.3)");
    // The default port count depends on the family: 8 for kx here, 16 for jw below.
    EXPECT_EQ(kx.ports, 8);
    EXPECT_EQ(kx.uptime, 0);
    EXPECT_FALSE(kx.uptimeFrozen);
    EXPECT_TRUE(kx.extended.empty());
    EXPECT_TRUE(kx.faults.empty());
    EXPECT_EQ(switches[1].ports, 16);
    EXPECT_EQ(switches[1].version, "JW switch firmware 1.0 (swsim 127.0.0.9)");
}

TEST(Scenario, EveryMistakeIsNamedWithItsLine) {
    const std::string kx = "switch 127.0.0.2\n";
    const std::string jw = "switch 127.0.0.2 jw\n";
    // Many cases sit one step past a limit: 385 ports against 384, 201 characters against 200,
    // 1025 bytes against 1024, and 18446744073709551616, which is 2 to the power 64. "good 30 1"
    // is reported on its own line although "ports 24" follows it, so port numbers are held against
    // the count the block ends up with. Port 16 on a jw switch is refused because the default 16
    // ports are numbered 0 to 15.
    const struct {
        std::string text;
        // The whole message is compared, including the lists of known services, faults and notify
        // fields. A new fault or field changes these lists, and the cases here have to follow.
        const char *message;
    } cases[] = {
        {"ports 8\n", "s:1: 'ports' before the first switch line"},
        {kx + "frobnicate 1\n", "s:2: unknown directive 'frobnicate'"},
        {"switch 127.0.0.256\n",
         "s:1: bad address '127.0.0.256': expected a dotted quad like 127.0.0.2"},
        {"switch localhost\n",
         "s:1: bad address 'localhost': expected a dotted quad like 127.0.0.2"},
        {"switch 127.0.0.2 xx\n", "s:1: unknown switch family 'xx' (kx or jw)"},
        {"switch\n", "s:1: expected 'switch ADDRESS [kx|jw]'"},
        {kx + "uptime -1\n", "s:2: bad uptime '-1': expected a number from 0 to 2147483647"},
        {kx + "uptime 5 melted\n", "s:2: uptime takes 'frozen' after the seconds, not 'melted'"},
        {kx + "ethernet 00:a0:c9:01:02\n",
         "s:2: bad Ethernet address '00:a0:c9:01:02': expected six hex bytes like 00:a0:c9:01:02:03"},
        {kx + "ethernet\n", "s:2: wrong number of values for 'ethernet'"},
        {kx + "ports 385\n", "s:2: bad port count '385': expected a number from 0 to 384"},
        {jw + "claim-ports 500\n", "s:2: 'claim-ports' applies to kx switches only"},
        {kx + "bad-routes 3 7\n", "s:2: 'bad-routes' applies to jw switches only"},
        {kx + "good 30 1\nports 24\n", "s:2: port 30 is beyond the switch's 24 ports"},
        {kx + "bad 5-2 1\n", "s:2: bad port '5-2': expected a port or a range like 0-23"},
        {kx + "good 0 -5\n", "s:2: bad counter '-5': expected a 64-bit number, decimal or 0x hex"},
        {kx + "good 0 18446744073709551616\n",
         "s:2: bad counter '18446744073709551616': expected a 64-bit number, decimal or 0x hex"},
        {kx + "version " + std::string(201, 'v') + "\n",
         "s:2: version text longer than 200 characters"},
        {kx + "reboot-downtime 86401\n",
         "s:2: bad downtime '86401': expected a number from 0 to 86400"},
        {kx + "fault telnet stall\n",
         "s:2: unknown service 'telnet' (known: test-port, rollcall, web, flash-loader, "
         "mcu-loader)"},
        {kx + "fault web wrong-length\n",
         "s:2: unknown fault wrong-length (refuse, close-before-reply, stall, "
         "close-after-received[=N], stall-after-received[=N], close-after-sent[=N], "
         "stall-after-sent[=N])"},
        {kx + "fault flash-loader close-mid-reply\n",
         "s:2: unknown fault close-mid-reply (refuse, close-after-key, close-mid-image, stall, "
         "split-text[=N], "
         "close-after-received[=N], stall-after-received[=N], close-after-sent[=N], "
         "stall-after-sent[=N])"},
        {jw + "fault web stall\n", "s:2: jw switches have no web server"},
        {kx + "fault mcu-loader stall 2\n", "s:2: a request code applies to test-port faults only"},
        {kx + "fault test-port explode\n",
         "s:2: unknown fault explode (refuse, close-after-key, close-before-reply, "
         "close-mid-reply, wrong-length[=N], extra-bytes[=N], stall, close-after-received[=N], "
         "stall-after-received[=N], close-after-sent[=N], stall-after-sent[=N])"},
        {kx + "fault test-port stall=3\n", "s:2: fault stall takes no value"},
        {kx + "fault test-port wrong-length=x\n",
         "s:2: bad value in fault wrong-length=x: expected a byte count up to 1048576"},
        {kx + "fault test-port extra-bytes=1048577\n",
         "s:2: bad value in fault extra-bytes=1048577: expected a byte count up to 1048576"},
        {kx + "fault test-port refuse 2\n",
         "s:2: fault refuse acts before any request and takes no request code"},
        {kx + "fault test-port stall 36\n", "s:2: kx switches do not answer request 36"},
        {jw + "fault test-port stall 16\n", "s:2: jw switches do not answer request 16"},
        {kx + "fault rollcall stall\n",
         "s:2: unknown fault stall (silent, wrong-instance, wrong-type, wrong-port, "
         "wrong-length[=N], repeat[=N])"},
        {kx + "fault rollcall repeat=101\n",
         "s:2: bad value in fault repeat=101: expected a number of answers up to 100"},
        {kx + "fault rollcall wrong-length=1025\n",
         "s:2: bad value in fault wrong-length=1025: expected a byte count up to 1024"},
        {kx + "fault rollcall silent 2\n", "s:2: a request code applies to test-port faults only"},
        {kx + "fault test-port close-after-received=5 2\n",
         "s:2: fault close-after-received=5 acts before any request and takes no request code"},
        {kx + "fault web close-after-sent=5 2\n",
         "s:2: a request code applies to test-port faults only"},
        {kx + "fault mcu-loader close-after-sent=268435457\n",
         "s:2: bad value in fault close-after-sent=268435457: expected a byte count up to "
         "268435456"},
        {kx + "fault flash-loader stall-after-sent\n",
         "s:2: fault stall-after-sent needs its point: stall-after-sent=N"},
        {kx + "fault rollcall close-after-sent=4\n",
         "s:2: unknown fault close-after-sent (silent, wrong-instance, wrong-type, wrong-port, "
         "wrong-length[=N], repeat[=N])"},
        {jw + "fault rollcall silent\n", "s:2: jw switches do not answer rollcall"},
        {kx + "at soon notify 16\n", "s:2: bad time 'soon': expected seconds from 0 to 86400"},
        {kx + "at -1 notify 16\n", "s:2: bad time '-1': expected seconds from 0 to 86400"},
        {kx + "at 1 registration\n",
         "s:2: only notify and bad-routes can be scheduled, not 'registration'"},
        {kx + "at 1 notify 16 colour 3\n",
         "s:2: unknown notify field 'colour' (slot, low, high, index, part, count)"},
        {kx + "at 1 notify 16 slot\n", "s:2: notify field 'slot' needs a value"},
        {kx + "at 1 notify 16 count 0\n", "s:2: bad count 0: expected 1 to 1000000"},
        {kx + "at 1 bad-routes 3 7\n", "s:2: 'bad-routes' applies to jw switches only"},
        {jw + "at 1 notify 16\n", "s:2: 'notify' applies to kx switches only"},
        {jw + "at 1 bad-routes 16 7\n", "s:2: port 16 is beyond the switch's 16 ports"},
        {jw + "at 1 bad-routes 3\n", "s:2: expected 'bad-routes ADDR PORT VALUE'"},
    };
    // A failing case does not stop the loop, and its scenario text is printed to tell it from the
    // others. errorOf() adds a failure of its own when the parser accepts the text.
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(c.text), c.message) << c.text;
}

TEST(Scenario, MissingFileIsNamed) {
    std::vector<SwitchConfig> switches;
    std::string error;
    // A file that cannot be read has no line to point at, so the message carries the path and no
    // line number.
    EXPECT_FALSE(loadScenarioFile("/nonexistent/scenario", &switches, &error));
    EXPECT_EQ(error, "cannot read scenario file /nonexistent/scenario");
}

TEST(SwitchAddresses, MustBeLoopbackHostsAndDistinct) {
    std::string error;
    std::vector<SwitchConfig> none;
    // The second argument is the value of --allow-any-address. An empty list is refused here and
    // not by the parser, because switches may come from options as well as from files.
    EXPECT_FALSE(checkSwitchAddresses(none, false, &error));
    EXPECT_EQ(error, "no switches to emulate: give -s, --count or a scenario file");

    std::vector<SwitchConfig> outside = parsed("switch 10.1.2.3\n");
    EXPECT_FALSE(checkSwitchAddresses(outside, false, &error));
    EXPECT_EQ(error,
              "10.1.2.3 (s:1) is not a host address in 127.0.0.0/8; "
              "use --allow-any-address to bind it anyway");
    // With the option set, the same list passes.
    EXPECT_TRUE(checkSwitchAddresses(outside, true, &error));

    std::vector<SwitchConfig> broadcast = parsed("switch 127.255.255.255\n");
    EXPECT_FALSE(checkSwitchAddresses(broadcast, false, &error));

    // The third line repeats the address of the first with another family: the address alone makes
    // a duplicate.
    std::vector<SwitchConfig> twice =
        parsed("switch 127.0.0.2\nswitch 127.0.0.3\nswitch 127.0.0.2 jw\n");
    EXPECT_FALSE(checkSwitchAddresses(twice, false, &error));
    // The later switch is the one reported, and the earlier one is given as the reason, both by
    // their origin.
    EXPECT_EQ(error, "127.0.0.2 (s:3) is already a switch (s:1)");
}

TEST(CommandLine, SwitchesFromOptions) {
    // "-v" stands between --count and --base on purpose of the parse: the two belong together but
    // need not be neighbours.
    const char *argv[] = {"swsim",  "-s",          "127.0.0.2:jw", "--count", "3",    "-v",
                          "--base", "127.0.1.254", "--record",     "rec",     "a.scn"};
    Options options;
    std::string error;
    // 11 is the number of strings in argv and has to change with the array.
    ASSERT_TRUE(parseOptions(11, argv, &options, &error)) << error;
    // One switch from -s and three from --count. The scenario file adds none, because parsing the
    // options merely notes its name.
    ASSERT_EQ(options.switches.size(), 4u);
    EXPECT_EQ(options.switches[0].family, Family::jw);
    // For a switch from the command line the origin is the option itself, in place of a file and
    // line.
    EXPECT_EQ(options.switches[0].origin, "-s 127.0.0.2:jw");
    EXPECT_EQ(addressText(options.switches[1].address), "127.0.1.254");
    EXPECT_EQ(addressText(options.switches[3].address), "127.0.2.0");
    EXPECT_EQ(options.switches[3].family, Family::kx);
    EXPECT_TRUE(options.verbose);
    EXPECT_EQ(options.recordDirectory, "rec");
    EXPECT_EQ(options.scenarioFiles, std::vector<std::string>{"a.scn"});
}

TEST(CommandLine, ControlChannelAndItsClient) {
    const char *serve[] = {"swsim", "--control", "/tmp/ctl", "-s", "127.0.0.2"};
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions(5, serve, &options, &error)) << error;
    EXPECT_EQ(options.controlPath, "/tmp/ctl");
    EXPECT_TRUE(options.tellPath.empty());

    // What follows the path after --tell is taken as commands, even a word that looks like an
    // option: "-v" ends up in the command list.
    const char *tell[] = {"swsim", "--tell", "/tmp/ctl", "registration 127.0.0.2", "-v"};
    Options client;
    ASSERT_TRUE(parseOptions(5, tell, &client, &error)) << error;
    EXPECT_EQ(client.tellPath, "/tmp/ctl");
    EXPECT_EQ(client.commands, (std::vector<std::string>{"registration 127.0.0.2", "-v"}));
    EXPECT_TRUE(client.switches.empty());
}

TEST(CommandLine, Mistakes) {
    const struct {
        // Arguments without the program name, which the loop puts in front.
        std::vector<const char *> args;
        // The last case shows that --tell has to be the first argument; after "-v" it counts as
        // unknown.
        const char *message;
    } cases[] = {
        {{"--count", "3"}, "--count and --base go together"},
        {{"--count", "0", "--base", "127.0.0.2"},
         "bad --count '0': expected a number from 1 to 1000000"},
        {{"-s", "127.0.0.2:xy"}, "bad switch family in '127.0.0.2:xy': expected :kx or :jw"},
        {{"-s", "host"}, "bad switch address 'host': expected a dotted quad like 127.0.0.2"},
        {{"--record"}, "option --record needs a value"},
        {{"--fast"}, "unknown option --fast"},
        {{"--control"}, "option --control needs a value"},
        {{"--tell"}, "option --tell needs a value"},
        {{"-v", "--tell", "ctl"}, "unknown option --tell"},
    };
    for (const auto &c : cases) {
        // parseOptions() gets this vector with its length. Unlike the argv of main(), it has no
        // null pointer behind the last argument, so the count alone marks the end.
        std::vector<const char *> argv{"swsim"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Options options;
        std::string error;
        // New Options and a new error string per case keep one mistake from colouring the next.
        EXPECT_FALSE(parseOptions((int)argv.size(), argv.data(), &options, &error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}
