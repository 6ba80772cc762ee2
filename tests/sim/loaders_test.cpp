// swsim's loader services in scenario files (which faults apply where), and the card
// microcontroller's memory as the loader fills it and the serial commands read it.
#include <gtest/gtest.h>

#include "Microcontroller.h"
#include "Scenario.h"
#include "scenario_text.h"

using namespace swsim;

namespace {

// Faults pile up per service name, so one switch can hold several for each loader. The second half
// gives each service a kind that only another service knows, and the message then lists the kinds
// the named service does take. A loader reply is text without a length field, so wrong-length
// belongs to test-port, while split-text belongs to the loaders.
TEST(LoaderScenario, LoaderFaultsAreTakenForTheLoadersOnly) {
    std::vector<SwitchConfig> switches;
    std::string error;
    ASSERT_TRUE(parseScenario("switch 127.0.0.2\nfault flash-loader close-mid-image\n"
                              "fault flash-loader split-text=8\nfault mcu-loader refuse\n"
                              "fault mcu-loader close-after-key\nfault mcu-loader stall\n",
                              "s", &switches, &error)) << error;
    ASSERT_EQ(1u, switches.size());
    EXPECT_EQ(2u, switches[0].faults["flash-loader"].all().size());
    EXPECT_EQ(3u, switches[0].faults["mcu-loader"].all().size());

    const std::string kx = "switch 127.0.0.2\n";
    struct Case {
        std::string text, message;
    } cases[] = {
        {kx + "fault flash-loader wrong-length=8\n",
         "s:2: unknown fault wrong-length (refuse, close-after-key, close-mid-image, stall, split-text[=N], "
         "close-after-received[=N], stall-after-received[=N], close-after-sent[=N], "
         "stall-after-sent[=N])"},
        {kx + "fault mcu-loader close-before-reply\n",
         "s:2: unknown fault close-before-reply (refuse, close-after-key, close-mid-image, stall, split-text[=N], "
         "close-after-received[=N], stall-after-received[=N], close-after-sent[=N], "
         "stall-after-sent[=N])"},
        {kx + "fault test-port close-mid-image\n",
         "s:2: unknown fault close-mid-image (refuse, close-after-key, close-before-reply, "
         "close-mid-reply, wrong-length[=N], extra-bytes[=N], stall, close-after-received[=N], "
         "stall-after-received[=N], close-after-sent[=N], stall-after-sent[=N])"},
        {kx + "fault test-port split-text=4\n",
         "s:2: unknown fault split-text (refuse, close-after-key, close-before-reply, "
         "close-mid-reply, wrong-length[=N], extra-bytes[=N], stall, close-after-received[=N], "
         "stall-after-received[=N], close-after-sent[=N], stall-after-sent[=N])"},
        {kx + "fault mcu-loader stall 2\n", "s:2: a request code applies to test-port faults only"},
        {kx + "fault flash-loader split-text=x\n", "s:2: bad value in fault split-text=x: expected a byte count up to 1048576"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.message, errorOf(c.text));
}

TEST(Microcontroller, MemoryStartsErasedAndHoldsTheLoadedImage) {
    Microcontroller card("PX6G");
    // The length is explicit because the second byte is NUL; the bare literal would give a
    // one-byte string. Addresses go high byte first, so this is 0x8000.
    std::string address("\x80\x00", 2);
    SerialAnswer before = card.execute(Microcontroller::readMemoryCommand, address);
    // A memory read returns the number of images loaded as its result, so 0 here and 1 after the
    // load below. The reply runs to the end of the 64K space: 0x10000 - 0x8000 = 0x8000 bytes.
    EXPECT_EQ(0, before.result);
    EXPECT_EQ(std::string(0x8000, '\xff'), before.reply);

    std::string image(65536, '\xff');
    image.replace(0xFFFE, 2, "\x12\x34");
    // The literal is split before "01:02:03" because \0 followed by digits would be read as one
    // octal escape. The pieces take 12 + 13 + 12 + 9 = 46 bytes, counting each NUL.
    image.replace(0x9000, 46, std::string("Type: PX6G \0Compiled on:\0Mar  1 2002\0" "01:02:03\0", 46));
    card.load(image);
    SerialAnswer top = card.execute(Microcontroller::readMemoryCommand, std::string("\xff\xfe", 2));
    EXPECT_EQ(1, top.result);
    EXPECT_EQ("\x12\x34", top.reply);
    // The NULs between the strings come back as newlines and the last one is dropped, leaving 45
    // characters.
    EXPECT_EQ("Type: PX6G \nCompiled on:\nMar  1 2002\n01:02:03",
              card.execute(Microcontroller::firmwareVersionCommand, "").reply);
    // A memory read needs both address bytes; one alone is refused.
    EXPECT_EQ(Microcontroller::badArguments,
              card.execute(Microcontroller::readMemoryCommand, "\x80").result);
}

TEST(Microcontroller, AnImageWithoutVersionTextKeepsTheVersion) {
    Microcontroller card("WIDE CTL");
    std::string version = card.firmwareVersion();
    // An image of the right size with no version text still counts as a load, but leaves the old
    // version in place.
    card.load(std::string(65536, '\0'));
    EXPECT_EQ(version, card.firmwareVersion());
    EXPECT_EQ(1, card.loads());
    EXPECT_EQ("", imageVersionText(std::string("no marker\0here", 14)));
}

}  // namespace
