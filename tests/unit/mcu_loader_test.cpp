// The microcontroller-loader exchange: the exact bytes (key, flag 0, port, size and the
// 64 KiB image), every progress line, the switch's text, and the result for a switch
// that cannot be reached, falls silent or stops taking data.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hex.h"
#include "kx_Mcuburn.h"
#include "kx_loader.h"
#include "print_capture.h"
#include "scoped_env.h"
#include "scripted_peer.h"
#include "temp_dir.h"
#include "test_port.h"

using namespace kxtest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The 46-byte microcontroller-loader key string the switches expect, sent without a NUL.
const std::string MCU_KEY = "KX microcontroller loader v1: card 68HC908GP32";

const char *SWITCH = "127.0.0.2";
// Key, flag, port, size and image: 65594 bytes in all. The fields start at offsets 0, 46, 50, 54
// and 58, which the substr calls below rely on.
const size_t EXCHANGE = 46 + 4 + 4 + 4 + 65536;

// Each test gets a fresh directory, image file, loader and scripted switch. The order of the
// members matters: path is built from dir, so dir has to be declared before it.
class McuLoader : public testing::Test {
protected:
    PrintCapture printed;
    TempDir dir;
    std::string path = dir.path("card.s19");
    kx_Mcuburn loader{1};
    ScriptedPeer peer{SWITCH, KX_MCU_PORT};

    McuLoader() {
        // Three bytes at the start of the flash array and the reset vector.
        writeFile(path, "S00600004844521B\nS106800001020373\nS105FFFE80007D\nS9030000FC\n");
    }
    std::vector<std::string> lines() const { return printed.lines(); }
};

// The image as it must arrive: 0xFF wherever the file has no data.
std::string expectedImage() {
    // The filler between the two pieces of data runs from 0x8003 up to 0xFFFE, so the parts add up
    // to exactly 0x10000 bytes.
    return std::string(0x8000, '\xFF') + bytes("01 02 03") + std::string(0xFFFE - 0x8003, '\xFF') +
           bytes("80 00");
}

TEST_F(McuLoader, SendsKeyFlagPortSizeAndTheWholeAddressSpace) {
    // The explicit length 20 keeps both NULs, 8 bytes for the first text and 12 for the second.
    // Each NUL ends one text, which comes out as a line of its own.
    peer.connection().readBytes(EXCHANGE).write(std::string("erasing\0programming\0", 20)).close();
    peer.start();
    EXPECT_EQ(1, loader.program(SWITCH, path.c_str(), 10));
    peer.finish();
    std::string received = peer.received(0);
    ASSERT_EQ(EXCHANGE, received.size());
    // The integers travel with the high byte first: port 10 is 00 00 00 0A and the size 65536 is
    // 00 01 00 00. The progress line shows the port in hexadecimal too, hence "writing port a".
    EXPECT_BYTES_EQ(MCU_KEY + bytes("00 00 00 00 | 00 00 00 0A | 00 01 00 00"), received.substr(0, 58));
    EXPECT_BYTES_EQ(expectedImage(), received.substr(58));
    std::vector<std::string> expected = {
        "reading image file.", "reading s-record file.", "complete.", "checking address ranges",
        "complete.",           "writing FLASH STRING",   "writing flag 0", "writing port a",
        "writing size",        "writing image",          "done.",     "erasing",
        "programming"};
    EXPECT_EQ(expected, lines());
}

TEST_F(McuLoader, AQuietLoaderReportsOnlyTheExchange) {
    // The constructor argument 0 silences the record reader and the range check, while the lines
    // about the exchange itself still appear.
    kx_Mcuburn quiet(0);
    peer.connection().readBytes(EXCHANGE).write(std::string("card programmed\0", 16)).close();
    peer.start();
    EXPECT_EQ(1, quiet.program(SWITCH, path.c_str(), 63));
    peer.finish();
    EXPECT_BYTES_EQ(bytes("00 00 00 3F"), peer.received(0).substr(50, 4));
    std::vector<std::string> expected = {"reading image file.", "writing FLASH STRING",
                                         "writing flag 0",      "writing port 3f",
                                         "writing size",        "writing image",
                                         "done.",               "card programmed"};
    EXPECT_EQ(expected, lines());
}

TEST_F(McuLoader, AFileThatFailsTheRangeCheckNeverConnects) {
    // The checksum is right (04+01+00+AA is AF, and FF-AF is 50), so the record is read with
    // success and it is the address 0x0100, below the flash, that stops the run.
    writeFile(path, "S1040100AA50\nS9030000FC\n");
    peer.start();
    EXPECT_EQ(0, loader.program(SWITCH, path.c_str(), 1));
    peer.finish();
    EXPECT_EQ(0u, peer.connectionCount());
    std::vector<std::string> expected = {"reading image file.", "reading s-record file.",
                                         "complete.", "checking address ranges",
                                         "Error, S19 file has data at address 0100.",
                                         "A 68HC908GP32 doesn't have flash at this location",
                                         "error in " + path};
    EXPECT_EQ(expected, lines());
    printed.clear();
    // The open fails before "reading image file." is printed, so the failure line stands alone.
    EXPECT_EQ(0, loader.program(SWITCH, "/nonexistent.s19", 1));
    EXPECT_EQ(std::vector<std::string>{"couldn't open /nonexistent.s19"}, lines());
}

// A file that holds no data byte would program an erased card: it is refused.
TEST_F(McuLoader, AFileWithoutDataNeverConnects) {
    // Both files pass the range check, as an image of nothing but 0xFF looks empty to it. The
    // refusal therefore has to come from a separate test for data, made before connecting.
    const char *files[] = {"S00600004844521B\nS9030000FC\n",
                           "S10380007C\nS2080100000102037E\nS9030000FC\n"};  // no byte in S1
    // The peer listens although no connection is scripted, so that a count of 0 means the loader
    // never tried.
    peer.start();
    for (const char *file : files) {
        writeFile(path, file);
        printed.clear();
        EXPECT_EQ(0, loader.program(SWITCH, path.c_str(), 1)) << file;
        std::vector<std::string> expected = {"reading image file.", "reading s-record file.",
                                             "complete.", "checking address ranges", "complete.",
                                             "no data in " + path};
        EXPECT_EQ(expected, lines()) << file;
    }
    peer.finish();
    EXPECT_EQ(0u, peer.connectionCount());
}

TEST_F(McuLoader, ConnectionFailuresNameTheHostAndPort) {
    kx_Mcuburn quiet(0);
    // Only the refused connection is expected to write to standard error, so the capture ends
    // before the name lookup. The printed lines are not cleared in between and cover both runs.
    CaptureStderr();
    EXPECT_EQ(0, quiet.program("127.0.0.3", path.c_str(), 1));
    EXPECT_EQ("connect: Connection refused\n", GetCapturedStderr());
    // The top-level domain "invalid" is reserved and never resolves, so this run fails at the
    // lookup.
    EXPECT_EQ(0, quiet.program("no-such-switch.invalid", path.c_str(), 1));
    std::vector<std::string> expected = {"reading image file.",
                                         "couldn't connect to 127.0.0.3:4003.",
                                         "reading image file.",
                                         "can't get IP address of no-such-switch.invalid",
                                         "couldn't connect to no-such-switch.invalid:4003."};
    EXPECT_EQ(expected, lines());
}

TEST_F(McuLoader, ASwitchThatClosesWithoutAnAnswerFailsTheProgramming) {
    // The switch takes the whole exchange before it closes, so no write fails and "done." is still
    // printed. The missing answer alone makes the result 0.
    peer.connection().readBytes(EXCHANGE).close();
    peer.start();
    EXPECT_EQ(0, loader.program(SWITCH, path.c_str(), 2));
    peer.finish();
    std::vector<std::string> all = lines();
    // Both iterators must come from the same vector, and lines() returns a new copy at each call,
    // hence the named copy.
    std::vector<std::string> tail(all.end() - 2, all.end());
    std::vector<std::string> expected = {"done.",
                                         "the switch closed the connection without an answer"};
    EXPECT_EQ(expected, tail);
}

TEST_F(McuLoader, ASwitchThatFallsSilentFailsTheProgramming) {
    // One second keeps the test short, and the number comes back in the failure line. The variable
    // has to be set before program runs.
    ScopedEnv timeout("KX_LOADER_TIMEOUT", "1");
    // Some text has already arrived here, yet the result is 0: an answer counts as complete once
    // the switch closes the connection, not when a text ends.
    peer.connection().readBytes(EXCHANGE).write(std::string("erasing\0", 8)).stall();
    peer.start();
    EXPECT_EQ(0, loader.program(SWITCH, path.c_str(), 2));
    peer.finish();
    std::vector<std::string> all = lines();
    std::vector<std::string> tail(all.end() - 3, all.end());
    std::vector<std::string> expected = {"done.", "erasing",
                                         "no answer from the switch for 1 s; giving up"};
    EXPECT_EQ(expected, tail);
}

TEST_F(McuLoader, AKeyOfTheWrongLengthIsRefusedBeforeConnecting) {
    // The key goes out without a NUL or a length, so another size would shift every field after
    // it. The length is tested after the image is read but before any connection.
    ScopedEnv key("KX_MCU_KEY", "short");
    kx_Mcuburn quiet(0);
    peer.start();
    EXPECT_EQ(0, quiet.program(SWITCH, path.c_str(), 1));
    peer.finish();
    EXPECT_EQ(0u, peer.connectionCount());
    std::vector<std::string> expected = {"reading image file.",
                                         "KX_MCU_KEY must be exactly 46 bytes long; nothing was sent"};
    EXPECT_EQ(expected, lines());
}

TEST_F(McuLoader, PreconditionsAreInsistedOn) {
    // 64 is the first port above the range; 63 is accepted in the quiet test above.
    EXPECT_EQ(0, loader.program(SWITCH, path.c_str(), 64));
    EXPECT_EQ(0, loader.program(SWITCH, path.c_str(), -1));
    EXPECT_EQ(0, loader.program(nullptr, path.c_str(), 1));
    EXPECT_EQ(0, loader.program(SWITCH, nullptr, 1));
    // Exactly one line per call: the arguments are tested before "reading image file." could be
    // printed.
    ASSERT_EQ(4u, lines().size());
    for (const std::string &line : lines())
        EXPECT_TRUE(isInsistReport(line, "kx_Mcuburn")) << line;
}

// Over loopback the whole 64 KiB image fits the socket buffers, so a switch that hangs
// up cannot be made to fail one of the loader's writes on cue; the write that both
// loaders share is shown failing on a connection whose other end is gone.
TEST_F(McuLoader, AFieldWriteToAClosedConnectionReportsItsFailureLine) {
    // pair[0] is the loader's end and pair[1] stands in for the switch. On a local socket pair, a
    // write fails at once when the other end is closed.
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    EXPECT_EQ(1, kx_sendLoaderInt(pair[0], 10, "couldn't write port."));
    char field[4];
    ASSERT_EQ(4, read(pair[1], field, 4));
    EXPECT_BYTES_EQ(bytes("00 00 00 0A"), std::string(field, 4));
    close(pair[1]);
    // Such a write raises SIGPIPE by default, so the call can only return 0 here if that signal
    // does not end the process.
    EXPECT_EQ(0, kx_sendLoaderField(pair[0], "image", 5, "couldn't write image."));
    close(pair[0]);
    // The successful write of the port printed nothing, since the text passed in is used only on
    // failure.
    EXPECT_EQ(std::vector<std::string>{"couldn't write image."}, lines());
}

}  // namespace
