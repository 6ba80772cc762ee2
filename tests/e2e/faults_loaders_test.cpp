// flashburn and mcuburn against a loader that misbehaves at each point of the exchange:
// closes after the key string or after any field, in the middle of the image, cuts its
// closing text, or stalls before taking everything or while it answers. The loaders write
// everything before they read, so a loader that hangs up cleanly is seen only as a
// closing text that ends early, or as none at all, which fails the run: only a switch
// that answers has taken the image. With the loader time-out at 1 s a stall ends in the
// time-out message and a failure, also while the image is still being written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

using namespace kxtest;

namespace {

const std::string TIMED_OUT = "no answer from the switch for 1 s; giving up\n";
const std::string UNANSWERED = "the switch closed the connection without an answer\n";

// ---- flashburn: identity and two extended values ----------------------------------------

const std::string FLASH_FILE = "S30900010000DEADBEEFBD\nS30700010004CAFE2B\nS9030000FC\n";
const std::string FLASH_WRITES =
    "size = 6\nreading image file\nbase is 10000\n"
    "writing KX_FLASH_STRING.\nwriting flag 2\n"
    "writing ethernet address = 00:a0:c9:01:02:03\nwriting ip address 10.0.0.2\n"
    "writing netmask 255.255.255.0\nwriting extended count 2\nwriting 0x10\nwriting 0x7\n"
    "writing base 10000\nwriting size\nwriting image...\nDone.\n";
const std::string FLASH_FIRST_LINE = "flash loader: 6 bytes at 00010000\n";

struct Case {
    const char *name;
    const char *fault;
    std::string out;
    int status;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// The fields end at: key 27, flag 31, Ethernet address 37, IP address 41, netmask 45,
// count 49, values 53 and 57, base 61, size 65, image 71.
const Case flashCases[] = {
    {"ClosedAtOnce", "close-after-received=0", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedInTheKey", "close-after-received=13", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterKey", "close-after-received=27", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterFlag", "close-after-received=31", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterEthernetAddress", "close-after-received=37", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterIpAddress", "close-after-received=41", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterNetmask", "close-after-received=45", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterCount", "close-after-received=49", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterFirstValue", "close-after-received=53", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterBase", "close-after-received=61", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedAfterSize", "close-after-received=65", FLASH_WRITES + UNANSWERED, 1},
    {"ClosedInTheImage", "close-after-received=68", FLASH_WRITES + UNANSWERED, 1},
    {"TextCutInAString", "close-after-sent=20", FLASH_WRITES + "flash loader: 6 byte\n", 0},
    {"TextCutAfterTheFirstString", "close-after-sent=34", FLASH_WRITES + FLASH_FIRST_LINE, 0},
    {"StalledAfterFlag", "stall-after-received=31", FLASH_WRITES + TIMED_OUT, 1},
    {"StalledInTheText", "stall-after-sent=34", FLASH_WRITES + FLASH_FIRST_LINE + TIMED_OUT, 1},
};

class FlashLoaderFaults : public testing::TestWithParam<Case> {};

TEST_P(FlashLoaderFaults, EndWithTheirMessagesAndStatus) {
    const Case &c = GetParam();
    Simulator sim({}, std::string("switch 127.0.0.2\nfault flash-loader ") + c.fault + "\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    TempDir dir;
    writeFile(dir.path("image.s3"), FLASH_FILE);
    RunOptions options;
    options.env = {"KX_LOADER_TIMEOUT=1"};
    RunResult r = runProgram(binPath("flashburn"),
                             {"127.0.0.2", dir.path("image.s3"), "0:a0:c9:1:2:3", "10.0.0.2",
                              "255.255.255.0", "0x10", "7"},
                             options);
    expectExited(r, c.out, c.status);
}

INSTANTIATE_TEST_SUITE_P(Exchange, FlashLoaderFaults, testing::ValuesIn(flashCases), ByCaseName());

// A switch that stops taking a 16 MiB image (far more than the socket buffers hold)
// leaves the write waiting: the time-out ends it, and the closing text is waited for as
// long again.
TEST(FlashLoaderStall, AnImageTheSwitchStopsTakingIsGivenUp) {
    Simulator sim({}, "switch 127.0.0.2\nfault flash-loader stall-after-received=40\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    TempDir dir;
    writeFile(dir.path("big.s3"), largeFlashImage(16u << 20));
    RunOptions options = limitedTo(20000);
    options.env = {"KX_LOADER_TIMEOUT=1"};
    RunResult r = runProgram(binPath("flashburn"), {"127.0.0.2", dir.path("big.s3")}, options);
    EXPECT_EQ("size = 16777216\nreading image file\nbase is 1000000\n"
              "writing KX_FLASH_STRING.\nwriting flag 0\nwriting base 1000000\nwriting size\n"
              "writing image...\ncouldn't write image.\n" + TIMED_OUT,
              r.out);
    EXPECT_EQ(1, r.exitStatus);
    EXPECT_FALSE(r.timedOut);
}

// ---- mcuburn ------------------------------------------------------------------------------

const std::string CARD_FILE = "S00600004844521B\nS106800001020373\nS9030000FC\n";
const std::string MCU_WRITES =
    "reading image file.\nreading s-record file.\ncomplete.\nchecking address ranges\n"
    "complete.\nwriting FLASH STRING\nwriting flag 0\nwriting port 3\nwriting size\n"
    "writing image\ndone.\n";
const std::string MCU_FIRST_LINE = "uc loader: serial port 3, card WIDE CTL\n";
const std::string USAGE_LINE = "usage: mcuburn <host> <serial_port> <filename> \n";

// The fields end at: key 46, flag 50, port 54, size 58, image 65594.
const Case mcuCases[] = {
    {"ClosedAtOnce", "close-after-received=0", MCU_WRITES + UNANSWERED + USAGE_LINE, 1},
    {"ClosedAfterKey", "close-after-received=46", MCU_WRITES + UNANSWERED + USAGE_LINE, 1},
    {"ClosedAfterFlag", "close-after-received=50", MCU_WRITES + UNANSWERED + USAGE_LINE, 1},
    {"ClosedAfterPort", "close-after-received=54", MCU_WRITES + UNANSWERED + USAGE_LINE, 1},
    {"ClosedAfterSize", "close-after-received=58", MCU_WRITES + UNANSWERED + USAGE_LINE, 1},
    {"ClosedInTheImage", "close-after-received=32826", MCU_WRITES + UNANSWERED + USAGE_LINE, 1},
    {"TextCutInAString", "close-after-sent=20", MCU_WRITES + "uc loader: serial po\n", 0},
    {"TextCutAfterTheFirstString", "close-after-sent=40", MCU_WRITES + MCU_FIRST_LINE, 0},
    {"StalledAfterKey", "stall-after-received=46", MCU_WRITES + TIMED_OUT + USAGE_LINE, 1},
    {"StalledInTheText", "stall-after-sent=40",
     MCU_WRITES + MCU_FIRST_LINE + TIMED_OUT + USAGE_LINE, 1},
};

class McuLoaderFaults : public testing::TestWithParam<Case> {};

TEST_P(McuLoaderFaults, EndWithTheirMessagesAndStatus) {
    const Case &c = GetParam();
    Simulator sim({}, std::string("switch 127.0.0.2\ncard 3 WIDE CTL\nfault mcu-loader ") +
                          c.fault + "\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    TempDir dir;
    writeFile(dir.path("card.s19"), CARD_FILE);
    RunOptions options;
    options.env = {"KX_LOADER_TIMEOUT=1"};
    RunResult r = runProgram(binPath("mcuburn"), {"127.0.0.2", "3", dir.path("card.s19")}, options);
    expectExited(r, c.out, c.status);
}

INSTANTIATE_TEST_SUITE_P(Exchange, McuLoaderFaults, testing::ValuesIn(mcuCases), ByCaseName());

// ---- A switch with other keys -----------------------------------------------------------

// The loaders take nothing after a key they do not know and close without a word.
TEST(LoaderKeys, AWrongKeyIsAnUnansweredCloseAndAFailedRun) {
    SimulatorSetup setup;
    setup.scenario = "switch 127.0.0.2\ncard 3 WIDE CTL\n";
    setup.env = {"KX_FLASH_KEY=not the flash key: 27 bytes",
                 "KX_MCU_KEY=not the microcontroller loader key: 46 bytes.."};
    Simulator sim(setup);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    TempDir dir;
    writeFile(dir.path("image.s3"), FLASH_FILE);
    writeFile(dir.path("card.s19"), CARD_FILE);
    RunResult r = runProgram(binPath("flashburn"),
                             {"127.0.0.2", dir.path("image.s3"), "0:a0:c9:1:2:3", "10.0.0.2",
                              "255.255.255.0", "0x10", "7"});
    expectExited(r, FLASH_WRITES + UNANSWERED, 1);
    r = runProgram(binPath("mcuburn"), {"127.0.0.2", "3", dir.path("card.s19")});
    expectExited(r, MCU_WRITES + UNANSWERED + USAGE_LINE, 1);
}

}  // namespace
