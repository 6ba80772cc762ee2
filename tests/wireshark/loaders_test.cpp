// The flash and microcontroller loaders as the dissector shows them: the key string,
// every field in its order (which the flag decides), the image summed up segment by
// segment, the closing text string by string (also when the switch sends it in
// pieces), and exchanges the switch cuts short.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../e2e/e2e.h"
#include "dissector_test.h"

using namespace kxtest;

namespace {

// Six bytes at 0x10000.
const std::string FLASH_FILE = "S30900010000DEADBEEFBD\nS30700010004CAFE2B\nS9030000FC\n";
// Three bytes at the start of the card's flash array, 0x8000.
const std::string CARD_FILE = "S00600004844521B\nS106800001020373\nS9030000FC\n";

// The cells of each connection's frames, column by column (the first column is
// tcp.stream): the values in frame order, joined by '|'.
std::vector<std::vector<std::string>> byConnection(const Rows &rows) {
    std::map<std::string, size_t> index;
    std::vector<std::vector<std::string>> connections;
    for (const std::vector<std::string> &row : rows) {
        if (index.count(row[0]) == 0) {
            index[row[0]] = connections.size();
            connections.emplace_back(row.size() - 1);
        }
        std::vector<std::string> &joined = connections[index[row[0]]];
        for (size_t c = 1; c < row.size(); c++)
            if (!row[c].empty())
                joined[c - 1] += (joined[c - 1].empty() ? "" : "|") + row[c];
    }
    return connections;
}

// What a loader tool printed after its last progress line: the switch's strings.
std::string closingText(const std::string &out, const std::string &lastProgress) {
    std::string text;
    size_t at = out.find(lastProgress + "\n");
    for (const std::string &line : linesOf(at == std::string::npos ? "" : out.substr(at + lastProgress.size() + 1)))
        text += (text.empty() ? "" : "|") + line;
    return text;
}

std::string repeated(const std::string &bytes, size_t times) {
    std::string all;
    for (size_t i = 0; i < times; i++)
        all += bytes;
    return all;
}

class DissectorLoaders : public DissectorTest {
protected:
    std::string flashFile = dir.path("image.s3");
    std::string cardFile = dir.path("card.s19");

    DissectorLoaders() {
        writeFile(flashFile, FLASH_FILE);
        writeFile(cardFile, CARD_FILE);
    }
};

TEST_F(DissectorLoaders, FlashFieldsInTheOrderTheFlagSetsAndTheClosingText) {
    startCapture();
    Simulator sim({"-s", "127.0.0.2"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult identity = runProgram(binPath("flashburn"), {"127.0.0.2", flashFile, "0:a0:c9:1:2:3",
                                                           "10.0.0.2", "255.255.255.0", "0x10", "7"});
    RunResult plain = runProgram(binPath("flashburn"), {"127.0.0.2", flashFile});
    sim.stop();
    std::string file = stopCapture();

    auto exchanges = byConnection(tshark.fields(
        file, "kxflash",
        {"tcp.stream", "kxflash.key.default", "kxflash.key.length", "kxflash.flag",
         "kxflash.ethernet", "kxflash.ip", "kxflash.netmask", "kxflash.extended.count",
         "kxflash.extended.value", "kxflash.base", "kxflash.size", "kxflash.image",
         "kxflash.text"}));
    ASSERT_EQ(2u, exchanges.size());
    EXPECT_EQ((std::vector<std::string>{"1", "27", "2", "00:a0:c9:01:02:03", "10.0.0.2",
                                        "255.255.255.0", "2", "0x00000010|0x00000007",
                                        "0x00010000", "6", "deadbeefcafe",
                                        closingText(identity.out, "Done.")}),
              exchanges[0]);
    EXPECT_EQ((std::vector<std::string>{"1", "27", "0", "", "", "", "", "", "0x00010000", "6",
                                        "deadbeefcafe", closingText(plain.out, "Done.")}),
              exchanges[1]);
    EXPECT_EQ(0u, expertsBySwitch(file, "kxflash").size());
    expectRobustDecoding(file);
}

TEST_F(DissectorLoaders, MicrocontrollerFieldsImageAndTextAlsoSentInPieces) {
    startCapture();
    Simulator sim({}, "switch 127.0.0.2\nswitch 127.0.0.3\nfault mcu-loader split-text=7\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunResult whole = runProgram(binPath("mcuburn"), {"127.0.0.2", "1", cardFile});
    RunResult pieces = runProgram(binPath("mcuburn"), {"127.0.0.3", "1", cardFile});
    sim.stop();
    std::string file = stopCapture();
    EXPECT_NE(closingText(whole.out, "done."), closingText(pieces.out, "done."));

    auto exchanges = byConnection(tshark.fields(
        file, "kxmcu",
        {"tcp.stream", "kxmcu.key.default", "kxmcu.key.length", "kxmcu.flag", "kxmcu.port",
         "kxmcu.size", "kxmcu.image", "kxmcu.text"}));
    ASSERT_EQ(2u, exchanges.size());
    // The whole 64 KiB address space: the file's bytes, 0xff where it has none.
    std::string image = repeated("ff", 0x8000) + "010203" + repeated("ff", 0x10000 - 0x8003);
    // The image comes in several segments, each summed up on its own.
    std::vector<std::string> expected = {"1", "46", "0", "1", "65536", "", closingText(whole.out, "done.")};
    for (auto &exchange : exchanges) {
        std::string joinedImage = exchange[5];
        EXPECT_NE(std::string::npos, joinedImage.find('|')) << "the image came in one segment";
        joinedImage.erase(std::remove(joinedImage.begin(), joinedImage.end(), '|'), joinedImage.end());
        EXPECT_TRUE(image == joinedImage) << "image bytes differ; " << joinedImage.size() / 2 << " bytes";
        exchange[5] = "";
        EXPECT_EQ(expected, exchange);
    }
    EXPECT_EQ(0u, expertsBySwitch(file, "kxmcu").size());
    expectRobustDecoding(file);
}

TEST_F(DissectorLoaders, ExchangesCutShortAreMarked) {
    writeFile(dir.path("big.s3"), largeFlashImage(16u << 20));
    startCapture();
    Simulator sim({}, "switch 127.0.0.2\nfault flash-loader close-after-sent=20\n"
                      "switch 127.0.0.3\nfault flash-loader close-mid-image\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    runProgram(binPath("flashburn"), {"127.0.0.2", flashFile});
    runProgram(binPath("flashburn"), {"127.0.0.3", dir.path("big.s3")}, limitedTo(20000));
    sim.stop();
    std::string file = stopCapture();

    std::map<std::string, ExpertsSeen> seen = expertsBySwitch(file, "kxflash");
    EXPECT_EQ(std::set<std::string>{"closed"}, seen["127.0.0.2"].kinds);
    EXPECT_NE(std::string::npos,
              seen["127.0.0.2"].messages.find(
                  "The connection closed inside a text string, \"flash loader: 6 byte\" so far"))
        << seen["127.0.0.2"].messages;
    EXPECT_EQ(std::set<std::string>{"closed"}, seen["127.0.0.3"].kinds);
    EXPECT_NE(std::string::npos, seen["127.0.0.3"].messages.find(" of 16777216 image bytes"))
        << seen["127.0.0.3"].messages;
    expectRobustDecoding(file);
}

}  // namespace
