// flashburn from its command line: usage and refusals with their exact texts, what the
// arguments become on the wire, and whole runs against simulated switches with exact
// output and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "hex.h"
#include "kx_defines.h"
#include "process_runner.h"
#include "scripted_peer.h"
#include "simulator.h"
#include "temp_dir.h"

using namespace kxtest;

namespace {

// These 27 bytes open each exchange. The tests below count them as a literal 27 in their byte sums
// and offsets, so a key of another length means changing those too.
const std::string FLASH_KEY = "KX flash loader v1: images.";
// Kept without the "usage: " in front and without a line end, because the refusals differ there:
// most print a blank before the newline, the ones about extended values do not.
const std::string USAGE =
    "flashburn <host> <filename> [ethernet-address ip-address netmask [hex words...]]";
// Two S3 data records and an S9 end record. The first has count 09 (4 address bytes, 4 data bytes,
// 1 checksum); its bytes from the count on add up to 0x342, and the complement of 0x42 is the
// checksum BD. Together they carry 6 bytes from address 0x10000, which is why the runs print "size
// = 6" and "base is 10000".
const std::string IMAGE_FILE = "S30900010000DEADBEEFBD\nS30700010004CAFE2B\nS9030000FC\n";
// What a switch that took the image answers.
const std::string ANSWER("flash programmed\0", 17);

// Gives each test a directory and an image file of its own, so a test may overwrite the image
// without disturbing another.
class Flashburn : public testing::Test {
protected:
    // Must stay declared before image, whose initialiser asks it for a path; members are
    // initialised in the order of declaration.
    TempDir dir;
    std::string image = dir.path("image.s3");

    // Writing the image here and not in SetUp() leaves SetUp() free for the derived fixture, which
    // overrides it without calling the base.
    Flashburn() { writeFile(image, IMAGE_FILE); }
    RunResult run(const std::vector<std::string> &args, const RunOptions &options = RunOptions()) {
        return runProgram(binPath("flashburn"), args, options);
    }
    // Arguments for the switch at 127.0.0.2 with this test's image, then extra ones.
    std::vector<std::string> with(const std::vector<std::string> &extra) const {
        std::vector<std::string> args = {"127.0.0.2", image};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

TEST_F(Flashburn, TooFewArgumentsPrintTheUsage) {
    // The first element spells out its type because the bare brace list after it gives the
    // compiler nothing to deduce the element type from.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"127.0.0.2"}}) {
        RunResult r = run(args);
        EXPECT_EQ("usage: " + USAGE + " \n", r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
}

// In each case one argument is wrong and the other two are good, so the message can only come from
// that one: five parts, wrong separators, 256 in an octet, three octets, a negative octet.
TEST_F(Flashburn, BadIdentityArgumentsAreRefusedWithTheirLineAndTheUsage) {
    struct Case {
        std::vector<std::string> identity;
        std::string message;
    } cases[] = {
        {{"0:1:2:3:4", "10.0.0.2", "255.0.0.0"}, "0:1:2:3:4 bad ethernet address\n"},
        {{"0-1-2-3-4-5", "10.0.0.2", "255.0.0.0"}, "0-1-2-3-4-5 bad ethernet address\n"},
        {{"0:1:2:3:4:5", "10.0.0.256", "255.0.0.0"}, "10.0.0.256 is not a good ip address\n"},
        {{"0:1:2:3:4:5", "10.0.0", "255.0.0.0"}, "10.0.0 is not a good ip address\n"},
        {{"0:1:2:3:4:5", "10.0.0.2", "255.0.-1.0"}, "255.0.-1.0 is not a good netmask\n"},
    };
    for (const Case &c : cases) {
        RunResult r = run(with(c.identity));
        EXPECT_EQ(c.message + "usage: " + USAGE + " \n", r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
}

TEST_F(Flashburn, BadExtendedValuesAreRefusedWithTheUsageWithoutItsBlank) {
    // 58 values are one more than the 57 that FiftySevenValuesAreAccepted passes; each is a good
    // number, so only their count can be refused.
    std::vector<std::string> tooMany = with({"0:1:2:3:4:5", "10.0.0.2", "255.0.0.0"});
    tooMany.insert(tooMany.end(), 58, "1");
    RunResult r = run(tooMany);
    EXPECT_EQ("too many extended values\nusage: " + USAGE + "\n", r.out);
    EXPECT_EQ(1, r.exitStatus);

    // The good 16 comes first, so the message has to name the second value. Hexadecimal digits are
    // refused without 0x in front, though the message speaks of a hex number.
    r = run(with({"0:1:2:3:4:5", "10.0.0.2", "255.0.0.0", "16", "ff"}));
    EXPECT_EQ("couldn't convert ff into a hex number\nusage: " + USAGE + "\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST_F(Flashburn, ValuesInEveryNotationAndTheIdentityReachTheWire) {
    ScriptedPeer peer("127.0.0.2", KX_FLASH_PORT);
    // Key, flag, identity (6 + 4 + 4), count, four values, base with size, and image: 79 bytes.
    // The peer answers only after reading that many, so the sum must follow every change of the
    // arguments.
    peer.connection().readBytes(27 + 4 + 14 + 4 + 4 * 4 + 8 + 6).write(ANSWER).close();
    peer.start();
    // The address is given with dots, and its last part 103 arrives as 03. Of the values, 16 is
    // decimal, 0x10 hexadecimal and 020 octal, all sixteen; -1 becomes FF FF FF FF.
    RunResult r = run(with({"00.a0.c9.01.02.103", "10.0.0.2", "255.255.255.0", "16", "0x10",
                            "020", "-1"}));
    peer.finish();
    // Numbers travel as four bytes, highest first. The flag is 2 when identity and values are
    // given and 0 in the runs below that give neither; after the values come base 0x10000, size 6
    // and the data of both records joined.
    EXPECT_BYTES_EQ(FLASH_KEY + bytes("00 00 00 02 | 00 A0 C9 01 02 03 | 0A 00 00 02 | FF FF FF 00"
                                      "| 00 00 00 04 | 00 00 00 10 00 00 00 10 00 00 00 10 FF FF FF FF"
                                      "| 00 01 00 00 | 00 00 00 06 | DE AD BE EF CA FE"),
                    peer.received(0));
    // The base is printed in hexadecimal without a prefix. The last line is the peer's answer,
    // shown after flashburn's own "Done.".
    EXPECT_EQ("size = 6\nreading image file\nbase is 10000\n"
              "writing KX_FLASH_STRING.\nwriting flag 2\n"
              "writing ethernet address = 00:a0:c9:01:02:03\nwriting ip address 10.0.0.2\n"
              "writing netmask 255.255.255.0\nwriting extended count 4\n"
              "writing 0x10\nwriting 0x10\nwriting 0x10\nwriting 0xffffffff\n"
              "writing base 10000\nwriting size\nwriting image...\nDone.\nflash programmed\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST_F(Flashburn, FiftySevenValuesAreAccepted) {
    ScriptedPeer peer("127.0.0.2", KX_FLASH_PORT);
    // The same sum with 57 values: 291 bytes.
    peer.connection().readBytes(27 + 4 + 14 + 4 + 57 * 4 + 8 + 6).write(ANSWER).close();
    peer.start();
    std::vector<std::string> args = with({"0:1:2:3:4:5", "10.0.0.2", "255.0.0.0"});
    args.insert(args.end(), 57, "7");
    RunResult r = run(args);
    peer.finish();
    // Skipping key, flag and identity (45 bytes) leads to the count, 0x39 = 57, followed by the
    // first value.
    EXPECT_BYTES_EQ(bytes("00 00 00 39 00 00 00 07"), peer.received(0).substr(27 + 4 + 14, 8));
    EXPECT_EQ(0, r.exitStatus);
}

// An identity begun but not finished would flash the switch without it.
TEST_F(Flashburn, AnIdentityWithoutIpAddressOrNetmaskIsRefused) {
    ScriptedPeer peer("127.0.0.2", KX_FLASH_PORT);  // scripted for no connection at all
    peer.start();
    // The two ways to stop half-way: address alone, and address with ip address but no netmask.
    for (std::vector<std::string> extra : {std::vector<std::string>{"0:a0:c9:1:2:3"},
                                           {"0:a0:c9:1:2:3", "10.0.0.2"}}) {
        RunResult r = run(with(extra));
        EXPECT_EQ("usage: " + USAGE + " \n", r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
    peer.finish();
}

TEST_F(Flashburn, FailuresBeforeAnyExchangeExitWithOne) {
    RunResult r = run(with({"0:0:0:0:0:0", "10.0.0.2", "255.0.0.0"}));
    EXPECT_EQ("size = 6\nreading image file\nbase is 10000\nempty ethernet address\n", r.out);
    EXPECT_EQ(1, r.exitStatus);

    r = run({"127.0.0.3", image});  // nothing listens there
    // flashburn's own line goes to standard output, the system's reason to standard error.
    EXPECT_EQ("size = 6\nreading image file\nbase is 10000\ncouldn't connect to 127.0.0.3:4001\n",
              r.out);
    EXPECT_EQ("connect: Connection refused\n", r.err);
    EXPECT_EQ(1, r.exitStatus);

    // The file is opened before anything else is reported, hence no size line.
    r = run({"127.0.0.2", dir.path("missing.s3")});
    EXPECT_EQ("couldn't open " + dir.path("missing.s3") + "\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST_F(Flashburn, ACorruptImageNeverReachesTheSwitch) {
    ScriptedPeer peer("127.0.0.2", KX_FLASH_PORT);  // scripted for no connection at all
    peer.start();
    // CAFE has become CAFF with the checksum left alone: the bytes now add up to 0x1D5, which asks
    // for 2A, not 2B. The size is printed before the checksums are checked.
    writeFile(image, "S30900010000DEADBEEFBD\nS30700010004CAFF2B\nS9030000FC\n");
    RunResult r = run({"127.0.0.2", image});
    peer.finish();
    EXPECT_EQ("size = 6\nreading image file\nChecksum error on line:2\nerror in  " + image + "\n",
              r.out);
    EXPECT_EQ(1, r.exitStatus);
}

// ---- Against simulated switches ---------------------------------------------------------

const std::string SWITCH_TEXT = "flash programmed; restart the switch to run it\n";

// Adds three simulated switches to the image: one that works, one whose loader stalls and one that
// hangs up in the middle of the image. A test picks its behaviour by the address it flashes.
class FlashburnOnSwsim : public Flashburn {
protected:
    Simulator sim{{}, "switch 127.0.0.2\n"
                      "switch 127.0.0.4\nfault flash-loader stall\n"
                      "switch 127.0.0.5\nfault flash-loader close-mid-image\n"};
    // The check sits here because a fatal assertion cannot be used in a constructor; when it
    // fails, the test body is not run.
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }
};

TEST_F(FlashburnOnSwsim, DeliversImageIdentityAndValuesAndShowsTheSwitchsText) {
    RunResult r = run(with({"0:a0:c9:1:2:3", "10.0.0.2", "255.255.255.0", "0x10", "7"}));
    // Up to "Done." the text is flashburn's own; the rest is what the simulated switch sends.
    EXPECT_EQ("size = 6\nreading image file\nbase is 10000\n"
              "writing KX_FLASH_STRING.\nwriting flag 2\n"
              "writing ethernet address = 00:a0:c9:01:02:03\nwriting ip address 10.0.0.2\n"
              "writing netmask 255.255.255.0\nwriting extended count 2\nwriting 0x10\nwriting 0x7\n"
              "writing base 10000\nwriting size\nwriting image...\nDone.\n"
              "flash loader: 6 bytes at 00010000\n"
              "new identity: ethernet 00:a0:c9:01:02:03, ip 10.0.0.2, netmask 255.255.255.0\n"
              "extended values: 2\nerasing flash\nprogramming flash\n" + SWITCH_TEXT,
              r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exitStatus);
    // Stopped first, so that the recording is read when the simulator no longer adds to it.
    sim.stop();
    EXPECT_BYTES_EQ(FLASH_KEY + bytes("00 00 00 02 | 00 A0 C9 01 02 03 | 0A 00 00 02 | FF FF FF 00"
                                      "| 00 00 00 02 | 00 00 00 10 | 00 00 00 07"
                                      "| 00 01 00 00 | 00 00 00 06 | DE AD BE EF CA FE"),
                    recorded(sim, "127.0.0.2", "flash-loader", 1));
}

TEST_F(FlashburnOnSwsim, ASilentSwitchIsGivenUpAfterTheTimeOut) {
    RunOptions options;
    options.env = {"KX_LOADER_TIMEOUT=1"};
    RunResult r = run({"127.0.0.4", image}, options);
    // The switch takes the image and sends one line before it falls silent, so the time-out must
    // also work after part of an answer.
    EXPECT_EQ("size = 6\nreading image file\nbase is 10000\n"
              "writing KX_FLASH_STRING.\nwriting flag 0\nwriting base 10000\nwriting size\n"
              "writing image...\nDone.\nflash loader: 6 bytes at 00010000\n"
              "no answer from the switch for 1 s; giving up\n",
              r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST_F(FlashburnOnSwsim, ASwitchThatClosesMidImageFailsTheRun) {
    // 16 MiB of data: far more than the socket buffers hold when the switch hangs up.
    std::string big = dir.path("big.s3");
    // 16u << 20 is 16777216, the size the run prints.
    writeFile(big, largeFlashImage(16u << 20));
    RunResult r = run({"127.0.0.5", big});
    EXPECT_EQ("size = 16777216\nreading image file\nbase is 1000000\n"
              "writing KX_FLASH_STRING.\nwriting flag 0\nwriting base 1000000\nwriting size\n"
              "writing image...\ncouldn't write image.\n",
              r.out);
    EXPECT_EQ(1, r.exitStatus);
}

}  // namespace
