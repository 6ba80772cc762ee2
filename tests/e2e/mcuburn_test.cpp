// mcuburn from its command line: usage and refusals with their exact texts and statuses,
// and whole runs against simulated switches.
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
#include "test_port.h"

using namespace kxtest;

namespace {

// Three bytes at the start of the flash array.
const std::string CARD_FILE = "S00600004844521B\nS106800001020373\nS9030000FC\n";
// What the tool prints on standard output once an image has been read and its addresses accepted,
// before it tries to connect. The test with data outside the flash spells its text out, because
// there the second "complete." is missing.
const std::string READ_AND_CHECK =
    "reading image file.\nreading s-record file.\ncomplete.\nchecking address ranges\ncomplete.\n";

// Gives each test its own directory with a valid image in it. A test that needs a different image
// overwrites the file before calling run.
class Mcuburn : public testing::Test {
protected:
    TempDir dir;
    // Must stay declared after dir: members are initialised in declaration order and this one
    // calls dir.path().
    std::string file = dir.path("card.s19");

    Mcuburn() { writeFile(file, CARD_FILE); }
    RunResult run(const std::vector<std::string> &args, const RunOptions &options = RunOptions()) {
        return runProgram(binPath("mcuburn"), args, options);
    }
};

TEST_F(Mcuburn, TooFewArgumentsPrintTheUsage) {
    RunResult r = run({"127.0.0.2", "1"});
    EXPECT_EQ(MCUBURN_USAGE, r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST_F(Mcuburn, PortsAbove63OrNegativeAreRefusedByTheTool) {
    // 64 is the first number past the accepted range, so it pins the upper limit at 63.
    for (const char *port : {"-1", "64", "65"}) {
        RunResult r = run({"127.0.0.2", port, file});
        EXPECT_EQ(std::string("bad port number ") + port + "\n" + MCUBURN_USAGE, r.out) << port;
        EXPECT_EQ(1, r.exitStatus);
    }
}

TEST_F(Mcuburn, AFileWithDataOutsideTheFlashNeverConnects) {
    // One data byte, AA, at address 0000. The record is well formed (count 04, and 04 + AA = AE,
    // whose complement is the checksum 51), so it is the address check that refuses it and not the
    // parser.
    writeFile(file, "S1040000AA51\nS9030000FC\n");
    RunResult r = run({"127.0.0.2", "1", file});
    EXPECT_EQ("reading image file.\nreading s-record file.\ncomplete.\nchecking address ranges\n"
              "Error, S19 file has data at address 0000.\n"
              "A 68HC908GP32 doesn't have flash at this location\n"
              "error in " + file + "\n" + MCUBURN_USAGE,
              r.out);
    EXPECT_EQ(1, r.exitStatus);
}

TEST_F(Mcuburn, AFileWithoutDataNeverConnects) {
    writeFile(file, "S00600004844521B\nS9030000FC\n");
    RunResult r = run({"127.0.0.3", "1", file});  // nothing listens there
    EXPECT_EQ(READ_AND_CHECK + "no data in " + file + "\n" + MCUBURN_USAGE, r.out);
    // An attempt to connect would have left "Connection refused" here, as in the next test.
    EXPECT_EQ("", r.err);
    EXPECT_EQ(1, r.exitStatus);
}

TEST_F(Mcuburn, AnUnreachableSwitchExitsWithOne) {
    RunResult r = run({"127.0.0.3", "1", file});
    EXPECT_EQ(READ_AND_CHECK + "couldn't connect to 127.0.0.3:4003.\n" + MCUBURN_USAGE, r.out);
    EXPECT_EQ("connect: Connection refused\n", r.err);
    EXPECT_EQ(1, r.exitStatus);
}

TEST_F(Mcuburn, TheImageGoesToTheSerialPortNamedInDecimal) {
    ScriptedPeer peer("127.0.0.2", KX_MCU_PORT);
    // The peer takes the whole transfer before it answers: 46 bytes of flash string, three 4-byte
    // numbers and the 65536-byte image. The explicit length 3 keeps the terminating zero in the
    // reply; without it the string would end after "ok".
    peer.connection().readBytes(46 + 12 + 65536).write(std::string("ok\0", 3)).close();
    peer.start();
    RunResult r = run({"127.0.0.2", "12", file});
    peer.finish();
    // After the 46-byte string come flag, port and size, high byte first: 0, 12 as 0C, and 65536
    // as 00 01 00 00. The progress text shows the same port in hex, as "port c".
    EXPECT_BYTES_EQ(bytes("00 00 00 00 | 00 00 00 0C | 00 01 00 00"), peer.received(0).substr(46, 12));
    EXPECT_EQ(READ_AND_CHECK + "writing FLASH STRING\nwriting flag 0\nwriting port c\n"
                               "writing size\nwriting image\ndone.\nok\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
}

// ---- Against simulated switches ---------------------------------------------------------

const std::string WRITES = "writing FLASH STRING\nwriting flag 0\nwriting port 3\nwriting size\n"
                           "writing image\ndone.\n";

class McuburnOnSwsim : public Mcuburn {
protected:
    // One switch for each outcome: .2 has a card on port 3, .4 accepts the image but then stalls,
    // and .5 refuses the loader connection.
    Simulator sim{{}, "switch 127.0.0.2\ncard 3 WIDE CTL\n"
                      "switch 127.0.0.4\ncard 3 WIDE CTL\nfault mcu-loader stall\n"
                      "switch 127.0.0.5\nfault mcu-loader refuse\n"};
    // The check sits in SetUp because ASSERT macros can't be used in a constructor, and a fatal
    // failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }
};

TEST_F(McuburnOnSwsim, ProgramsTheCardWhichThenHoldsTheImage) {
    RunResult r = run({"127.0.0.2", "3", file});
    EXPECT_EQ(READ_AND_CHECK + WRITES +
                  "uc loader: serial port 3, card WIDE CTL\nerasing\nprogramming 65536 bytes\n"
                  "card programmed\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
    // The card now holds the file's bytes at 0x8000 and 0xFF after them.
    r = runProgram(binPath("mcupoke"), {"127.0.0.2", "3", "3", "4", "0x80", "0"});
    // The two bytes sent, 80 00, are the address to read; the four that return are the file's 01
    // 02 03 and one filler byte.
    EXPECT_EQ("txlen is 2\n80 00     . . \n\nresult is 1\n01 02 03 ff     . . . . \n\n", r.out);
    sim.stop();
    std::string received = recorded(sim, "127.0.0.2", "mcu-loader", 1);
    ASSERT_EQ(46u + 12 + 65536, received.size());
    EXPECT_BYTES_EQ(bytes("00 00 00 00 | 00 00 00 03 | 00 01 00 00"), received.substr(46, 12));
    // A byte's address is its offset in the image: 0x8000 filler bytes, the three data bytes, then
    // 0x7FFD more filler to reach 0x10000. The image starts at 58, after 46 + 12 bytes of header.
    EXPECT_BYTES_EQ(std::string(0x8000, '\xff') + bytes("01 02 03") + std::string(0x7FFD, '\xff'),
                    received.substr(58));
}

TEST_F(McuburnOnSwsim, APortWithoutCardIsTheSwitchsToRefuse) {
    RunResult r = run({"127.0.0.2", "5", file});
    EXPECT_EQ(READ_AND_CHECK + "writing FLASH STRING\nwriting flag 0\nwriting port 5\n"
                               "writing size\nwriting image\ndone.\n"
                               "uc loader: no card on serial port 5\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);  // the image was sent in full
}

TEST_F(McuburnOnSwsim, ASilentSwitchOrARefusedConnectionFailsTheRun) {
    RunOptions options;
    // Shortens the wait for the silent switch to one second; the value reappears in the expected
    // "for 1 s" message.
    options.env = {"KX_LOADER_TIMEOUT=1"};
    RunResult r = run({"127.0.0.4", "3", file}, options);
    EXPECT_EQ(READ_AND_CHECK + WRITES + "uc loader: serial port 3, card WIDE CTL\n"
                                        "no answer from the switch for 1 s; giving up\n" + MCUBURN_USAGE,
              r.out);
    EXPECT_EQ(1, r.exitStatus);

    r = run({"127.0.0.5", "3", file});
    EXPECT_EQ(READ_AND_CHECK + "couldn't connect to 127.0.0.5:4003.\n" + MCUBURN_USAGE, r.out);
    EXPECT_EQ("connect: Connection refused\n", r.err);
    EXPECT_EQ(1, r.exitStatus);
}

}  // namespace
