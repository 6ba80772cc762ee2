// Mistyped numbers on the command lines of the programs that command a switch or choose a
// target: each one refuses the run with its usage text and status 1, and nothing reaches
// a switch. swsim runs verbose and records: it must log no event (a rollcall query
// included) and record no connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

using namespace kxtest;

namespace {

// Compared byte for byte with what the program prints. It opens with the bare program name,
// whereas the alertfwd and routealarm texts below hold the path the program was started with.
const std::string FLASHBURN_USAGE =
    "usage: flashburn <host> <filename> [ethernet-address ip-address netmask [hex words...]]\n";
// This and the other usage strings must stay above the cases table. They are built at start-up in
// the order they are defined, and the table copies them, so a string moved below it would be read
// before it is constructed.
const std::string ALERTFWD_USAGE = alertfwdUsage();
const std::string ROUTEALARM_USAGE = routealarmUsage();
// swdiag prints this line ahead of its usage text when the argument of -test-link is refused; both
// ends of the range are part of the expected output.
const std::string MTU_RANGE = "mtu must be from 20 to 8192\n";

// One run of one program: its command line and everything it must print. The test body is the same
// for each row, so a new bad number needs only a new row in the table.
struct Case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as googletest demands.
    const char *name;
    // Passed to binPath to find the executable, and also decides which image format imageFileOf
    // supplies.
    const char *program;
    std::vector<std::string> args;  // FILE stands for a good image file of the program
    // The whole standard output, not just its beginning: any extra line the program prints fails
    // the case.
    std::string out;
};

// googletest finds this overload through the type's namespace and shows the case name in failure
// messages instead of a dump of the object's bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Several values would look valid if parsed carelessly. 4294967299 is 2^32 + 3 and becomes port 3
// when cut to 32 bits; 0x100 is 256, inside the MTU range, but is refused because of its notation;
// -notify reads hexadecimal, so 100000000 there is 2^32, one bit too wide.
// SwdiagNoEarlierOptionActs puts valid options before the bad one, so a program that acts while
// still parsing would reboot the switch. The NoDiscovery cases name no switch, so a rollcall begun
// before the numbers are checked would show.
const Case cases[] = {
    {"SwdiagPortNotANumber", "swdiag", {"127.0.0.2", "-set-active-ethernet-port", "abc"},
     "expected ethernet port\n" + SWDIAG_USAGE},
    {"SwdiagPortWithATail", "swdiag", {"127.0.0.2", "-set-active-ethernet-port", "3x"},
     "expected ethernet port\n" + SWDIAG_USAGE},
    {"SwdiagNegativePort", "swdiag", {"127.0.0.2", "-set-active-ethernet-port", "-1"},
     "expected ethernet port\n" + SWDIAG_USAGE},
    {"SwdiagPortBeyondAnInt", "swdiag", {"127.0.0.2", "-set-active-ethernet-port", "4294967296"},
     "expected ethernet port\n" + SWDIAG_USAGE},
    {"SwdiagMtuNotANumber", "swdiag", {"127.0.0.2", "-test-link", "abc"}, MTU_RANGE + SWDIAG_USAGE},
    {"SwdiagMtuWithATail", "swdiag", {"127.0.0.2", "-test-link", "1000x"},
     MTU_RANGE + SWDIAG_USAGE},
    {"SwdiagMtuInHexadecimal", "swdiag", {"127.0.0.2", "-test-link", "0x100"},
     MTU_RANGE + SWDIAG_USAGE},
    {"SwdiagMaskNotHexadecimal", "swdiag", {"127.0.0.2", "-notify", "zz"},
     "expected types field\n" + SWDIAG_USAGE},
    {"SwdiagSecondMaskWithATail", "swdiag", {"127.0.0.2", "-notify", "10", "3x"},
     "expected types field\n" + SWDIAG_USAGE},
    {"SwdiagMaskBeyond32Bits", "swdiag", {"127.0.0.2", "-notify", "100000000"},
     "expected types field\n" + SWDIAG_USAGE},
    {"SwdiagNoEarlierOptionActs", "swdiag",
     {"127.0.0.2", "-reboot", "-set-active-ethernet-port", "1", "-test-link", "99999"},
     MTU_RANGE + SWDIAG_USAGE},
    {"SwdiagNoDiscovery", "swdiag", {"-get-uptime", "-test-link", "3x"}, MTU_RANGE + SWDIAG_USAGE},

    {"McuburnPortNotANumber", "mcuburn", {"127.0.0.2", "abc", "FILE"},
     "bad port number abc\n" + MCUBURN_USAGE},
    {"McuburnPortWithATail", "mcuburn", {"127.0.0.2", "3x", "FILE"},
     "bad port number 3x\n" + MCUBURN_USAGE},
    {"McuburnPortInHexadecimal", "mcuburn", {"127.0.0.2", "0x3", "FILE"},
     "bad port number 0x3\n" + MCUBURN_USAGE},
    {"McuburnPort64", "mcuburn", {"127.0.0.2", "64", "FILE"}, "bad port number 64\n" + MCUBURN_USAGE},
    {"McuburnPortBeyondAnInt", "mcuburn", {"127.0.0.2", "4294967299", "FILE"},
     "bad port number 4294967299\n" + MCUBURN_USAGE},

    {"McupokePortNotANumber", "mcupoke", {"127.0.0.2", "abc", "1", "4"}, MCUPOKE_USAGE},
    {"McupokePort64", "mcupoke", {"127.0.0.2", "64", "1", "4"}, MCUPOKE_USAGE},
    {"McupokeCommandWithATail", "mcupoke", {"127.0.0.2", "1", "1x", "4"}, MCUPOKE_USAGE},
    {"McupokeCommandBeyond32Bits", "mcupoke", {"127.0.0.2", "1", "0x100000000", "4"},
     MCUPOKE_USAGE},
    {"McupokeRxlenNotANumber", "mcupoke", {"127.0.0.2", "1", "1", "zz"}, MCUPOKE_USAGE},
    {"McupokeByteAbove255", "mcupoke", {"127.0.0.2", "1", "1", "2", "0x41", "300"}, MCUPOKE_USAGE},
    {"McupokeNegativeByte", "mcupoke", {"127.0.0.2", "1", "1", "1", "-1"}, MCUPOKE_USAGE},
    {"McupokeBadOctalByte", "mcupoke", {"127.0.0.2", "1", "1", "1", "08"}, MCUPOKE_USAGE},

    {"AlertfwdPortNotANumber", "alertfwd", {"127.0.0.1", "abc", "1", "0", "127.0.0.2"},
     ALERTFWD_USAGE},
    {"AlertfwdPortZero", "alertfwd", {"127.0.0.1", "0", "1", "0", "127.0.0.2"}, ALERTFWD_USAGE},
    {"AlertfwdPortBeyond65535", "alertfwd", {"127.0.0.1", "99999", "1", "0", "127.0.0.2"},
     ALERTFWD_USAGE},
    {"AlertfwdMaskNotANumber", "alertfwd", {"127.0.0.1", "9", "1", "text", "127.0.0.2"},
     ALERTFWD_USAGE},
    {"AlertfwdMaskWithATail", "alertfwd", {"127.0.0.1", "9", "0x10z", "0", "127.0.0.2"},
     ALERTFWD_USAGE},
    {"AlertfwdMaskBeyond32Bits", "alertfwd", {"127.0.0.1", "9", "0x100000000", "0", "127.0.0.2"},
     ALERTFWD_USAGE},
    {"AlertfwdNegativeMask", "alertfwd", {"127.0.0.1", "9", "1", "-1", "127.0.0.2"},
     ALERTFWD_USAGE},
    {"AlertfwdNoDiscovery", "alertfwd", {"127.0.0.1", "9", "zz", "0"}, ALERTFWD_USAGE},

    {"RoutealarmPortNotANumber", "routealarm", {"127.0.0.1", "abc", "127.0.0.3", "0:a0:c9:1:2:3"},
     ROUTEALARM_USAGE},
    {"RoutealarmPortBeyond65535", "routealarm",
     {"127.0.0.1", "65536", "-v", "127.0.0.3", "0:a0:c9:1:2:3"}, ROUTEALARM_USAGE},
    {"RoutealarmAddressNotAnAddress", "routealarm", {"127.0.0.1", "9", "127.0.0.3", "abcdef"},
     ROUTEALARM_USAGE},
    {"RoutealarmAddressOfFiveFields", "routealarm", {"127.0.0.1", "9", "127.0.0.3", "0:a0:c9:1:2"},
     ROUTEALARM_USAGE},
    {"RoutealarmOddSwitchArguments", "routealarm",
     {"127.0.0.1", "9", "127.0.0.3", "127.0.0.3", "0:a0:c9:1:2:3"}, ROUTEALARM_USAGE},

    {"FlashburnValueWithATail", "flashburn", {"127.0.0.2", "FILE", "0:a0:c9:1:2:3", "10.0.0.2", "255.255.255.0", "16", "3x"},
     "couldn't convert 3x into a hex number\n" + FLASHBURN_USAGE},
    {"FlashburnValueBeyond32Bits", "flashburn", {"127.0.0.2", "FILE", "0:a0:c9:1:2:3", "10.0.0.2", "255.255.255.0", "0x100000000"},
     "couldn't convert 0x100000000 into a hex number\n" + FLASHBURN_USAGE},
    {"FlashburnValueBelow32Bits", "flashburn", {"127.0.0.2", "FILE", "0:a0:c9:1:2:3", "10.0.0.2", "255.255.255.0", "-2147483649"},
     "couldn't convert -2147483649 into a hex number\n" + FLASHBURN_USAGE},
    {"FlashburnValueWithAFraction", "flashburn", {"127.0.0.2", "FILE", "0:a0:c9:1:2:3", "10.0.0.2", "255.255.255.0", "1.5"},
     "couldn't convert 1.5 into a hex number\n" + FLASHBURN_USAGE},
};

// Good image files, so that only the number stands between the program and the switch.
const char *imageFileOf(const std::string &program) {
    return program == "mcuburn" ? "S106800001020373\nS9030000FC\n"
                                : "S30900010000DEADBEEFBD\nS9030000FC\n";
}

// args with FILE replaced by file.
std::vector<std::string> commandLine(std::vector<std::string> args, const std::string &file) {
    // Works on the by-value copy, so the shared table keeps its FILE entries. Only an argument
    // equal to FILE as a whole is replaced.
    for (std::string &arg : args)
        if (arg == "FILE")
            arg = file;
    return args;
}

// googletest builds a new fixture object for each case, so each has its own simulator and records,
// and a connection made in one case cannot be counted in another.
class BadNumbers : public testing::TestWithParam<Case> {
protected:
    // The two switches are the addresses the cases aim at, the second one being a jw switch.
    // Adding a switch here changes the "2 switches" line expected below and calls for another
    // connectionsTo check.
    Simulator sim{{"-v", "-s", "127.0.0.2", "-s", "127.0.0.3:jw"}};
    TempDir dir;
};

// The ready check comes first because a simulator that never started would also show zero
// connections. The simulator is stopped before its output is compared, since the expected text
// includes the stopping line; with only the start and stop lines allowed, one logged event fails
// the case.
TEST_P(BadNumbers, RefuseWithTheUsageAndSendNothing) {
    ASSERT_TRUE(sim.ready()) << sim.errors();
    const Case &c = GetParam();
    std::string file = dir.path("image");
    writeFile(file, imageFileOf(c.program));
    RunResult r = runProgram(binPath(c.program), commandLine(c.args, file));
    expectExited(r, c.out, 1);
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.2"));
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.3"));
    sim.stop();
    EXPECT_EQ("swsim ready: 2 switches\nswsim stopping on signal 15\n", sim.output());
}

// Yields names such as EveryProgram/BadNumbers.RefuseWithTheUsageAndSendNothing/McuburnPort64, so
// a filter can pick out one row or, by prefix, one program.
INSTANTIATE_TEST_SUITE_P(EveryProgram, BadNumbers, testing::ValuesIn(cases), ByCaseName());

}  // namespace
