// The flash-loader exchange: the exact bytes for flag 0, 1 and 2, every progress and
// failure line, the closing text printed piece by piece, and the loader's settings (key
// string and time-out).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hex.h"
#include "kx_Flashburn.h"
#include "kx_settings.h"
#include "print_capture.h"
#include "scoped_env.h"
#include "scripted_peer.h"
#include "temp_dir.h"
#include "test_port.h"

using namespace kxtest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The 27-byte flash-loader key string the switches expect, sent without a NUL.
const std::string FLASH_KEY = "KX flash loader v1: images.";

const char *SWITCH = "127.0.0.2";
const std::string IMAGE = bytes("DE AD BE EF CA FE");
// Goes out high byte first as 00 01 00 00 and is printed in hex without a prefix, as "10000".
const unsigned BASE = 0x00010000;
// The casts are needed because 0xA0 and 0xC9 don't fit a signed char, and narrowing a constant
// inside braces is a compile error.
const char ETHERNET[6] = {0x00, (char)0xA0, (char)0xC9, 0x01, 0x02, 0x03};
const char IP[4] = {10, 0, 0, 2};
const char NETMASK[4] = {(char)255, (char)255, (char)255, 0};
// What a switch that took the image answers.
const std::string ANSWER("flash programmed\0", 17);

// Each test scripts a connection, starts the peer, runs the client, and calls finish() before it
// looks at what the peer received. The peer answers only after reading the exact number of bytes
// in its script, so a wrong sum in readBytes() upsets the exchange as well as the comparison.
class FlashLoader : public testing::Test {
protected:
    PrintCapture printed;
    kx_Flashburn flashburn{1};
    ScriptedPeer peer{SWITCH, KX_FLASH_PORT};

    // A non-zero variable leaves the identity out and gives flag 0. With variable 0 the addresses
    // are sent, and count picks the flag: 1 when it is 0, 2 when extended values follow.
    int program(int variable, int count = 0, int *values = nullptr,
                const std::string &image = IMAGE, const char *host = SWITCH) {
        return flashburn.program(image.data(), (int)image.size(), BASE, host, variable, ETHERNET,
                                 IP, NETMASK, count, values);
    }
    std::vector<std::string> lines() const { return printed.lines(); }
};

TEST_F(FlashLoader, WithoutIdentitySendsKeyFlagZeroBaseSizeAndImage) {
    // The client sends 45 bytes: key 27, flag 4, base 4, size 4, image 6. The explicit length 14
    // keeps the NUL that ends the closing text; building the string from the bare literal would
    // drop it.
    peer.connection().readBytes(27 + 4 + 4 + 4 + 6).write(std::string("flash written\0", 14)).close();
    peer.start();
    EXPECT_EQ(1, program(1));
    peer.finish();
    EXPECT_BYTES_EQ(FLASH_KEY + bytes("00 00 00 00 | 00 01 00 00 | 00 00 00 06 | DE AD BE EF CA FE"),
                    peer.received(0));
    std::vector<std::string> expected = {"writing KX_FLASH_STRING.", "writing flag 0",
                                         "writing base 10000",       "writing size",
                                         "writing image...",         "Done.",
                                         "flash written"};
    EXPECT_EQ(expected, lines());
}

TEST_F(FlashLoader, WithIdentitySendsFlagOneAndFourteenIdentityBytes) {
    // Identity adds 6 + 4 + 4 = 14 bytes between flag and base, for 59 in all.
    peer.connection().readBytes(27 + 4 + 14 + 4 + 4 + 6).write(ANSWER).close();
    peer.start();
    EXPECT_EQ(1, program(0));
    peer.finish();
    EXPECT_BYTES_EQ(FLASH_KEY + bytes("00 00 00 01 | 00 A0 C9 01 02 03 | 0A 00 00 02 | FF FF FF 00"
                                      "| 00 01 00 00 | 00 00 00 06 | DE AD BE EF CA FE"),
                    peer.received(0));
    std::vector<std::string> expected = {"writing KX_FLASH_STRING.",
                                         "writing flag 1",
                                         "writing ethernet address = 00:a0:c9:01:02:03",
                                         "writing ip address 10.0.0.2",
                                         "writing netmask 255.255.255.0",
                                         "writing base 10000",
                                         "writing size",
                                         "writing image...",
                                         "Done.",
                                         "flash programmed"};
    EXPECT_EQ(expected, lines());
}

TEST_F(FlashLoader, WithExtendedValuesSendsFlagTwoTheCountAndTheValues) {
    // One value for each printed form: 0 appears without a prefix, 255 as 0xff, and -1 as the
    // unsigned word 0xffffffff.
    int values[3] = {0, 255, -1};
    // Count word (4) and three values (12) bring the total to 75 bytes.
    peer.connection().readBytes(27 + 4 + 14 + 4 + 12 + 4 + 4 + 6).write(ANSWER).close();
    peer.start();
    EXPECT_EQ(1, program(0, 3, values));
    peer.finish();
    // The count and its values sit after the netmask and before the base, each as a four-byte
    // word, high byte first.
    EXPECT_BYTES_EQ(FLASH_KEY + bytes("00 00 00 02 | 00 A0 C9 01 02 03 | 0A 00 00 02 | FF FF FF 00"
                                      "| 00 00 00 03 | 00 00 00 00 | 00 00 00 FF | FF FF FF FF"
                                      "| 00 01 00 00 | 00 00 00 06 | DE AD BE EF CA FE"),
                    peer.received(0));
    std::vector<std::string> expected = {"writing KX_FLASH_STRING.",
                                         "writing flag 2",
                                         "writing ethernet address = 00:a0:c9:01:02:03",
                                         "writing ip address 10.0.0.2",
                                         "writing netmask 255.255.255.0",
                                         "writing extended count 3",
                                         "writing 0",
                                         "writing 0xff",
                                         "writing 0xffffffff",
                                         "writing base 10000",
                                         "writing size",
                                         "writing image...",
                                         "Done.",
                                         "flash programmed"};
    EXPECT_EQ(expected, lines());
}

TEST_F(FlashLoader, AnImageFileIsReadThenDelivered) {
    TempDir dir;
    std::string path = dir.path("image.s3");
    // In the first record, 09 counts 4 address, 4 data and 1 checksum byte. The checksum is the
    // complement of the low byte of the sum: 0x342 gives 0x42, hence BD. The second record starts
    // at 0x00010004, right where the first one's data ends, so the image is 4 + 2 = 6 contiguous
    // bytes.
    writeFile(path, "S30900010000DEADBEEFBD\nS30700010004CAFE2B\nS9030000FC\n");
    // The 12 stands for three words: flag, base and size.
    peer.connection().readBytes(27 + 12 + 6).write(ANSWER).close();
    peer.start();
    // Null addresses are accepted here because variable is 1, so no identity is sent. The base
    // comes from the records instead of an argument.
    EXPECT_EQ(1, flashburn.program(SWITCH, path.c_str(), 1, nullptr, nullptr, nullptr, 0, nullptr));
    peer.finish();
    EXPECT_BYTES_EQ(FLASH_KEY + bytes("00 00 00 00 | 00 01 00 00 | 00 00 00 06 | DE AD BE EF CA FE"),
                    peer.received(0));
    std::vector<std::string> expected = {"size = 6", "reading image file", "base is 10000",
                                         "writing KX_FLASH_STRING.", "writing flag 0",
                                         "writing base 10000", "writing size", "writing image...",
                                         "Done.", "flash programmed"};
    EXPECT_EQ(expected, lines());

    // Without this the lines of the successful run would still be in front of the one expected
    // below.
    printed.clear();
    EXPECT_EQ(0, flashburn.program(SWITCH, "/nonexistent.s3", 1, nullptr, nullptr, nullptr, 0,
                                   nullptr));
    EXPECT_EQ(std::vector<std::string>{"couldn't open /nonexistent.s3"}, lines());
}

TEST_F(FlashLoader, ClosingTextIsOneLinePerStringAsItArrives) {
    auto pause = [] { usleep(300 * 1000); };  // lets the client read each part on its own
    // The lengths 9 and 11 count the embedded NULs. The last part, "done", has no NUL, so only the
    // close ends it.
    peer.connection()
        .readBytes(27 + 12 + 6)
        .write(std::string("abc\0\0def\0", 9))
        .call(pause)
        .write("progr")
        .call(pause)
        .write(std::string("amming\0done", 11))
        .close();
    peer.start();
    EXPECT_EQ(1, program(1));
    peer.finish();
    std::vector<std::string> all = lines();
    // The progress lines come first; the closing text makes up the last six.
    std::vector<std::string> text(all.end() - 6, all.end());
    // The second NUL in a row gives an empty line. "progr" and "amming" stay two lines because
    // text is printed as each read delivers it, without waiting for the NUL.
    std::vector<std::string> expected = {"abc", "", "def", "progr", "amming", "done"};
    EXPECT_EQ(expected, text);
}

TEST_F(FlashLoader, AnEmptyEthernetAddressIsRefusedBeforeConnecting) {
    const char none[6] = {0, 0, 0, 0, 0, 0};
    // Six zero bytes count as empty. The peer hasn't started yet, and the single connection
    // counted at the end belongs to the second call.
    EXPECT_EQ(0, flashburn.program(IMAGE.data(), 6, BASE, SWITCH, 0, none, IP, NETMASK, 0, nullptr));
    // Without identity the address is not looked at.
    peer.connection().readBytes(27 + 12 + 6).write(ANSWER).close();
    peer.start();
    EXPECT_EQ(1, flashburn.program(IMAGE.data(), 6, BASE, SWITCH, 1, none, IP, NETMASK, 0, nullptr));
    peer.finish();
    EXPECT_EQ(1u, peer.connectionCount());
    // The refusal is the very first line, ahead of any progress line from the second call.
    EXPECT_EQ("empty ethernet address", lines().front());
}

TEST_F(FlashLoader, ConnectionFailuresAreReportedWithTheHostAndPort) {
    // The system's connect error goes to stderr, while the client's own lines go to the print
    // capture, so the two are checked separately.
    CaptureStderr();
    EXPECT_EQ(0, program(1, 0, nullptr, IMAGE, "127.0.0.3"));  // nothing listens there
    EXPECT_EQ("connect: Connection refused\n", GetCapturedStderr());
    // The .invalid domain is reserved and never resolves. This failure prints two lines, one for
    // the lookup and one for the connection.
    EXPECT_EQ(0, program(1, 0, nullptr, IMAGE, "no-such-switch.invalid"));
    std::vector<std::string> expected = {"couldn't connect to 127.0.0.3:4001",
                                         "can't get IP address of no-such-switch.invalid",
                                         "couldn't connect to no-such-switch.invalid:4001"};
    EXPECT_EQ(expected, lines());
}

TEST_F(FlashLoader, ASwitchThatClosesDuringTheImageFailsTheImageWrite) {
    // Far more than the socket buffers hold, so the image is still being written.
    std::string image(32 << 20, '\x5A');
    // The peer takes 1039 bytes of a 32 MiB transfer and closes. Writing on to a closed connection
    // can raise SIGPIPE, which by default ends the process, so getting a 0 back also shows that
    // the client survives it.
    peer.connection().readBytes(27 + 12 + 1000).close();
    peer.start();
    EXPECT_EQ(0, program(1, 0, nullptr, image));
    peer.finish();
    std::vector<std::string> expected = {"writing KX_FLASH_STRING.", "writing flag 0",
                                         "writing base 10000", "writing size", "writing image...",
                                         "couldn't write image."};
    EXPECT_EQ(expected, lines());
}

// A switch that took every byte and closes without a word has not taken the image (a
// wrong key, a loader that refused it).
TEST_F(FlashLoader, ASwitchThatClosesWithoutAnAnswerFailsTheRun) {
    peer.connection().readBytes(27 + 12 + 6).close();
    peer.start();
    EXPECT_EQ(0, program(1));
    peer.finish();
    std::vector<std::string> all = lines();
    // "Done." says only that the image was written; the result still depends on the answer.
    std::vector<std::string> tail(all.end() - 2, all.end());
    std::vector<std::string> expected = {"Done.",
                                         "the switch closed the connection without an answer"};
    EXPECT_EQ(expected, tail);
}

TEST_F(FlashLoader, ASwitchThatFallsSilentIsGivenUpAfterTheTimeOut) {
    ScopedEnv timeout("KX_LOADER_TIMEOUT", "1");
    // Some text arrives but the connection stays open. Text alone is therefore not success: the
    // peer must also close.
    peer.connection().readBytes(27 + 12 + 6).write(std::string("erasing\0", 8)).stall();
    peer.start();
    EXPECT_EQ(0, program(1));
    peer.finish();
    std::vector<std::string> all = lines();
    std::vector<std::string> tail(all.end() - 3, all.end());
    std::vector<std::string> expected = {"Done.", "erasing",
                                         "no answer from the switch for 1 s; giving up"};
    EXPECT_EQ(expected, tail);
}

TEST_F(FlashLoader, BadSettingsAreRefusedAndNothingIsSent) {
    // Besides non-numbers and values out of range, the list holds forms a lenient parser would let
    // through: a leading blank, a trailing unit, and a number too large for 32 bits. An empty
    // value is refused too, not treated as unset.
    const char *timeouts[] = {"abc", "0", "-5", " 5", "5s", "", "86401", "99999999999"};
    for (const char *value : timeouts) {
        ScopedEnv timeout("KX_LOADER_TIMEOUT", value);
        printed.clear();
        EXPECT_EQ(0, program(1)) << value;
        EXPECT_EQ(std::vector<std::string>{"KX_LOADER_TIMEOUT must be a whole number of seconds "
                                           "from 1 to 86400"},
                  lines()) << "'" << value << "'";
    }
    ScopedEnv key("KX_FLASH_KEY", "too short");
    printed.clear();
    EXPECT_EQ(0, program(1));
    EXPECT_EQ(std::vector<std::string>{"KX_FLASH_KEY must be exactly 27 bytes long; nothing was sent"},
              lines());
    peer.start();
    peer.finish();  // an unexpected connection would fail here
    EXPECT_EQ(0u, peer.connectionCount());
}

TEST_F(FlashLoader, SettingsInRangeAreTaken) {
    EXPECT_EQ(300 * 1000, kx_timeoutMilliseconds(kx_loaderTimeout));  // generous by default
    // "007" is read as decimal, giving 7000 ms. The upper limit gives 86,400,000 ms, which still
    // fits an int.
    for (const char *value : {"1", "86400", "007"}) {
        ScopedEnv timeout("KX_LOADER_TIMEOUT", value);
        EXPECT_EQ(atoi(value) * 1000, kx_timeoutMilliseconds(kx_loaderTimeout));
    }
    // Exactly 27 characters, the only length accepted, so the rest of the exchange keeps its
    // layout.
    ScopedEnv key("KX_FLASH_KEY", "another key of 27 bytes....");
    peer.connection().readBytes(27 + 12 + 6).write(ANSWER).close();
    peer.start();
    EXPECT_EQ(1, program(1));
    peer.finish();
    EXPECT_EQ("another key of 27 bytes....", peer.received(0).substr(0, 27));
}

TEST_F(FlashLoader, PreconditionsAreInsistedOn) {
    // Holds 58 entries so that the refused count of 58 matches real storage.
    int values[58] = {0};
    EXPECT_EQ(0, flashburn.program(IMAGE.data(), 0, BASE, SWITCH, 1, ETHERNET, IP, NETMASK, 0, values));
    EXPECT_EQ(0, flashburn.program(IMAGE.data(), 6, BASE, nullptr, 1, ETHERNET, IP, NETMASK, 0, values));
    EXPECT_EQ(0, program(0, 58, values));
    EXPECT_EQ(0, program(0, -1, values));
    // The null IP address matters because variable is 0; the image-file test passes null with
    // variable 1 and succeeds.
    EXPECT_EQ(0, flashburn.program(IMAGE.data(), 6, BASE, SWITCH, 0, ETHERNET, nullptr, NETMASK, 0,
                                   values));
    // Five refused calls leave one line each, so none prints progress or a second report.
    ASSERT_EQ(5u, lines().size());
    for (const std::string &line : lines())
        EXPECT_TRUE(isInsistReport(line, "kx_Flashburn")) << line;
}

}  // namespace
