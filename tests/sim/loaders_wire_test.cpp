// swsim's flash loader and microcontroller loader as a client meets them on the wire:
// the fields read in order, the progress text (NUL-ended strings, then a clean end), the
// refusals, the fault modes, the record files, and a loaded image read back from the
// card microcontroller through the serial pass-through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "hex.h"
#include "kx_TestClient.h"
#include "kx_defines.h"
#include "kx_net.h"
#include "print_capture.h"
#include "raw_exchange.h"
#include "scripted_peer.h"
#include "simulator.h"
#include "temp_dir.h"

using namespace kxtest;

namespace {

// The keys go out without a closing NUL: 27 bytes for the flash loader and 46 for the
// microcontroller loader. Other tests here rely on these lengths as plain numbers.
const std::string FLASH_KEY = "KX flash loader v1: images.";
const std::string MCU_KEY = "KX microcontroller loader v1: card 68HC908GP32";

// Each string gets its own NUL, the last one too, so the result equals the whole reply stream and
// a missing or extra terminator shows as a mismatch.
std::string text(std::initializer_list<const char *> strings) {
    std::string t;
    for (const char *s : strings)
        t += std::string(s) + '\0';
    return t;
}

// The bars only separate fields for the reader, since bytes() skips whatever is not a hex digit.
// The fields are 6 bytes of ethernet address, 4 of IP address and 4 of netmask.
const std::string IDENTITY = bytes("00 A0 C9 01 02 03 | 0A 00 00 02 | FF FF FF 00");
// Base address 0x00010000, then size 6, then exactly six bytes of image. The size must match the
// bytes that follow.
const std::string BASE_SIZE_IMAGE = bytes("00 01 00 00 | 00 00 00 06 | DE AD BE EF CA FE");

class SwsimLoaders : public testing::Test {
protected:
    Simulator sim{{"-s", "127.0.0.2", "-s", "127.0.0.3:jw"}, ""};
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a simulator
    // that did not start.
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }
};

// The flag decides which fields stand between it and the base address: none for 0, the identity
// for 1, and the identity plus a counted list of values for 2. The answers differ only in the
// lines that report these extra fields.
TEST_F(SwsimLoaders, FlashLoaderReadsEachFlagsFieldsAndAnswers) {
    std::string flag0 = FLASH_KEY + bytes("00 00 00 00") + BASE_SIZE_IMAGE;
    Exchange e = exchange("127.0.0.2", KX_FLASH_PORT, flag0);
    EXPECT_TRUE(e.ended);
    EXPECT_BYTES_EQ(text({"flash loader: 6 bytes at 00010000", "erasing flash", "programming flash",
                          "flash programmed; restart the switch to run it"}),
                    e.text);

    std::string flag1 = FLASH_KEY + bytes("00 00 00 01") + IDENTITY + BASE_SIZE_IMAGE;
    e = exchange("127.0.0.2", KX_FLASH_PORT, flag1);
    EXPECT_BYTES_EQ(text({"flash loader: 6 bytes at 00010000",
                          "new identity: ethernet 00:a0:c9:01:02:03, ip 10.0.0.2, netmask 255.255.255.0",
                          "erasing flash", "programming flash",
                          "flash programmed; restart the switch to run it"}),
                    e.text);

    // The count 2 announces two 4-byte values. If the loader misjudged their number, it would take
    // the base and size from the wrong place and the first line of the answer would change.
    std::string flag2 = FLASH_KEY + bytes("00 00 00 02") + IDENTITY +
                        bytes("00 00 00 02 | 00 00 00 10 | FF FF FF FF") + BASE_SIZE_IMAGE;
    e = exchange("127.0.0.2", KX_FLASH_PORT, flag2);
    EXPECT_BYTES_EQ(text({"flash loader: 6 bytes at 00010000",
                          "new identity: ethernet 00:a0:c9:01:02:03, ip 10.0.0.2, netmask 255.255.255.0",
                          "extended values: 2", "erasing flash", "programming flash",
                          "flash programmed; restart the switch to run it"}),
                    e.text);
    sim.stop();
    // Record files are numbered from 1 in the order of the connections to that service, and each
    // must hold precisely what the client sent.
    EXPECT_BYTES_EQ(flag0, recorded(sim, "127.0.0.2", "flash-loader", 1));
    EXPECT_BYTES_EQ(flag1, recorded(sim, "127.0.0.2", "flash-loader", 2));
    EXPECT_BYTES_EQ(flag2, recorded(sim, "127.0.0.2", "flash-loader", 3));
}

TEST_F(SwsimLoaders, BadFieldsAreAnsweredWithOneLine) {
    // Most requests stop right at the bad field, so the answer cannot depend on later bytes. The
    // answers print decimal: 0x3A is 58, 0x40 is 64 and 0x1000 is 4096. The last request is well
    // formed and carries a full image; it fails only because port 5 has no card, which is a
    // different message from a port number out of range.
    struct Case {
        int port;
        std::string request;
        std::string answer;
    } cases[] = {
        {KX_FLASH_PORT, FLASH_KEY + bytes("00 00 00 07"), text({"flash loader: bad flag 7"})},
        {KX_FLASH_PORT, FLASH_KEY + bytes("00 00 00 02") + IDENTITY + bytes("00 00 00 3A"),
         text({"flash loader: bad extended count 58"})},
        {KX_FLASH_PORT, FLASH_KEY + bytes("00 00 00 00 | 00 01 00 00 | 00 00 00 00"),
         text({"flash loader: bad size 0"})},
        {KX_MCU_PORT, MCU_KEY + bytes("00 00 00 01 | 00 00 00 00 | 00 01 00 00"),
         text({"uc loader: bad flag 1"})},
        {KX_MCU_PORT, MCU_KEY + bytes("00 00 00 00 | 00 00 00 40 | 00 01 00 00"),
         text({"uc loader: bad serial port 64"})},
        {KX_MCU_PORT, MCU_KEY + bytes("00 00 00 00 | 00 00 00 01 | 00 00 10 00"),
         text({"uc loader: bad size 4096"})},
        {KX_MCU_PORT, MCU_KEY + bytes("00 00 00 00 | 00 00 00 05 | 00 01 00 00") +
                          std::string(65536, '\xff'),
         text({"uc loader: no card on serial port 5"})},
    };
    for (const Case &c : cases) {
        Exchange e = exchange("127.0.0.2", c.port, c.request);
        EXPECT_TRUE(e.ended);
        EXPECT_BYTES_EQ(c.answer, e.text);
    }
}

TEST_F(SwsimLoaders, AWrongKeyEndsTheConnectionUnanswered) {
    for (int port : {KX_FLASH_PORT, KX_MCU_PORT}) {
        // The filler is as long as the real key (27 or 46 bytes), so the loader has a complete key
        // to compare and turns it down for its content, not for being short.
        Exchange e = exchange("127.0.0.2", port, std::string(port == KX_FLASH_PORT ? 27 : 46, 'k') +
                                                     bytes("00 00 00 00"));
        EXPECT_TRUE(e.ended);
        EXPECT_EQ("", e.text);
    }
}

TEST_F(SwsimLoaders, JwSwitchesHaveNoLoaders) {
    const char *step;
    // kx_connect returns 0 when it cannot connect and a descriptor otherwise.
    EXPECT_EQ(0, kx_connect(ipv4("127.0.0.3"), KX_FLASH_PORT, &step));
    EXPECT_EQ(0, kx_connect(ipv4("127.0.0.3"), KX_MCU_PORT, &step));
}

TEST_F(SwsimLoaders, ALoadedImageIsReadBackFromTheCard) {
    std::string image(65536, '\xff');
    // The literal is split so that the NUL and the digits of the time do not merge into an octal
    // escape; 46 counts all four NULs.
    std::string version("Type: PX6G \0Compiled on:\0Jan 18 2001\0" "10:04:46\0", 46);
    // Only three bytes are set at 0x8000, so the fourth byte read back below must still be the
    // 0xff fill.
    image.replace(0x8000, 3, bytes("01 02 03"));
    image.replace(0x8100, version.size(), version);
    std::string request = MCU_KEY + bytes("00 00 00 00 | 00 00 00 01 | 00 01 00 00") + image;
    Exchange e = exchange("127.0.0.2", KX_MCU_PORT, request);
    EXPECT_TRUE(e.ended);
    EXPECT_BYTES_EQ(text({"uc loader: serial port 1, card PX6G", "erasing", "programming 65536 bytes",
                          "card programmed"}),
                    e.text);

    PrintCapture printed;
    kx_TestClient client("127.0.0.2");
    int result = 0;
    // The address is sent high byte first. The cast is needed because 0x80 does not fit a signed
    // char, and braces reject a narrowing constant.
    char address[2] = {(char)0x80, 0x00}, memory[4];
    // This asks the card on serial port 1 for command 3, sending the 2 address bytes and taking 4
    // bytes back.
    ASSERT_EQ(1, client.serial(&result, 1, 3, 2, address, 4, memory));
    EXPECT_EQ(1, result);  // images loaded so far
    EXPECT_BYTES_EQ(bytes("01 02 03 FF"), std::string(memory, 4));
    char versionText[100] = "";
    // Asking for at most 99 bytes keeps the last byte of the zeroed buffer as terminator. The text
    // is one byte shorter than the 46 stored, as the final NUL is not sent.
    ASSERT_EQ(1, client.serial(&result, 1, 2, 0, nullptr, 99, versionText));
    EXPECT_STREQ("Type: PX6G \nCompiled on:\nJan 18 2001\n10:04:46", versionText);
    EXPECT_EQ(45, result);  // the length of the text
    sim.stop();
    EXPECT_BYTES_EQ(request, recorded(sim, "127.0.0.2", "mcu-loader", 1));
}

class SwsimLoaderFaults : public testing::Test {
protected:
    // A fault line belongs to the switch line above it, so each switch here misbehaves in its own
    // way and the tests pick one by address.
    Simulator sim{{}, "switch 127.0.0.2\nfault flash-loader close-after-key\n"
                      "fault mcu-loader close-mid-image\n"
                      "switch 127.0.0.4\nfault flash-loader stall\nfault mcu-loader split-text=5\n"
                      "switch 127.0.0.5\nfault flash-loader refuse\n"};
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }
};

TEST_F(SwsimLoaderFaults, CloseAfterKeyAndMidImageTakeOnlyWhatCameBefore) {
    std::string flash = FLASH_KEY + bytes("00 00 00 00") + BASE_SIZE_IMAGE;
    Exchange e = exchange("127.0.0.2", KX_FLASH_PORT, flash);
    EXPECT_TRUE(e.ended);
    EXPECT_EQ("", e.text);
    std::string mcu = MCU_KEY + bytes("00 00 00 00 | 00 00 00 01 | 00 01 00 00") +
                      std::string(65536, '\xff');
    e = exchange("127.0.0.2", KX_MCU_PORT, mcu);
    EXPECT_TRUE(e.ended);
    EXPECT_EQ("", e.text);
    sim.stop();
    std::string keyOnly = recorded(sim, "127.0.0.2", "flash-loader", 1);
    // Only the key's 27 bytes are compared, so the test does not fix whether anything after them
    // was recorded.
    EXPECT_EQ(FLASH_KEY, keyOnly.substr(0, 27));
    std::string half = recorded(sim, "127.0.0.2", "mcu-loader", 1);
    // The 58 bytes are the 46-byte key and three 4-byte fields; 32768 is half of the image. The
    // cut may fall anywhere from there to just before the end, but what was taken must be an
    // unbroken start of the request.
    EXPECT_GE(half.size(), 58u + 32768u);
    EXPECT_LT(half.size(), mcu.size());
    EXPECT_EQ(mcu.substr(0, half.size()), half);
}

TEST_F(SwsimLoaderFaults, StallSendsTheFirstStringAndNeverCloses) {
    Exchange e = exchange("127.0.0.4", KX_FLASH_PORT, FLASH_KEY + bytes("00 00 00 00") + BASE_SIZE_IMAGE,
                          500);
    // ended is false when the exchange gave up waiting without seeing the connection close, which
    // is what sets a stall apart from the closing faults.
    EXPECT_FALSE(e.ended);
    EXPECT_BYTES_EQ(text({"flash loader: 6 bytes at 00010000"}), e.text);
}

TEST_F(SwsimLoaderFaults, SplitTextArrivesInPiecesOfTheGivenSize) {
    std::string mcu = MCU_KEY + bytes("00 00 00 00 | 00 00 00 00 | 00 01 00 00") +
                      std::string(65536, '\xff');
    Exchange e = exchange("127.0.0.4", KX_MCU_PORT, mcu);
    EXPECT_TRUE(e.ended);
    // Only the first read is checked for size. The text check that follows shows that splitting
    // loses and reorders nothing.
    EXPECT_EQ(5u, e.firstRead);
    EXPECT_BYTES_EQ(text({"uc loader: serial port 0, card CHASSIS PRIMARY", "erasing",
                          "programming 65536 bytes", "card programmed"}),
                    e.text);
}

TEST_F(SwsimLoaderFaults, RefuseKeepsTheServiceClosed) {
    const char *step;
    EXPECT_EQ(0, kx_connect(ipv4("127.0.0.5"), KX_FLASH_PORT, &step));
    int fd = kx_connect(ipv4("127.0.0.5"), KX_MCU_PORT, &step);
    // The fault names the flash loader only, so the other loader on the same switch must still
    // accept. The descriptor is closed only if there is one, since 0 means failure here.
    EXPECT_NE(0, fd);
    if (fd != 0)
        close(fd);
}

}  // namespace
