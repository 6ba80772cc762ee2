// The microcontroller image reader: S19 files read into the 64 KiB address space with
// their checksums tested, the 68HC908GP32 flash-map check at each of its boundaries, and
// the firmware version text that a file carries. Both reading steps are seen through
// getFirmwareVersion, which reads and checks a file without any network traffic.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "kx_Mcuburn.h"
#include "kx_TestClient.h"
#include "print_capture.h"
#include "temp_dir.h"
#include "test_port.h"

using namespace kxtest;

namespace {

// One S1 record with its checksum.
std::string s1(unsigned address, const std::string &data) {
    unsigned count = (unsigned)data.size() + 3;
    unsigned sum = count + (address >> 8) + (address & 0xFF);
    char text[8];
    snprintf(text, sizeof text, "%02X%04X", count, address);
    std::string line = std::string("S1") + text;
    for (unsigned char c : data) {
        snprintf(text, sizeof text, "%02X", c);
        line += text;
        sum += c;
    }
    snprintf(text, sizeof text, "%02X", 255 - sum % 256);
    return line + text;
}

// S1 records of at most 16 bytes each holding data from address on.
std::vector<std::string> s1Records(unsigned address, const std::string &data) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < data.size(); at += 16)
        lines.push_back(s1(address + (unsigned)at, data.substr(at, 16)));
    return lines;
}

const std::string HEADER = "S00600004844521B";
const std::string END = "S9030000FC";
const std::vector<std::string> READ_OK = {"reading s-record file.", "complete.",
                                          "checking address ranges", "complete."};

class McuImage : public testing::Test {
protected:
    PrintCapture printed;
    TempDir dir;
    kx_Mcuburn loader{1};
    std::string path = dir.path("card.s19");
    char version[KX_FIRMWARE_VERSION_SIZE];

    McuImage() { strcpy(version, "untouched"); }

    // Writes the lines, each ended by a newline unless lastNewline is false, and reads
    // the file; returns getFirmwareVersion's result.
    int read(const std::vector<std::string> &lines, bool lastNewline = true) {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\n";
        if (!lastNewline && !text.empty())
            text.pop_back();
        writeFile(path, text);
        printed.clear();
        return loader.getFirmwareVersion(path.c_str(), version);
    }
    std::vector<std::string> failed(const std::vector<std::string> &reports) const {
        std::vector<std::string> lines = {"reading s-record file."};
        lines.insert(lines.end(), reports.begin(), reports.end());
        lines.push_back("error in " + path);
        return lines;
    }
};

TEST_F(McuImage, RecordBuilderMatchesAHandWrittenRecord) {
    EXPECT_EQ("S106800001020373", s1(0x8000, "\x01\x02\x03"));
}

TEST_F(McuImage, HeaderDataAndTerminationReadWithSuccess) {
    EXPECT_EQ(1, read({HEADER, s1(0x8000, "\x01\x02\x03"), s1(0xFFFE, "\x80\x00"), END}));
    EXPECT_EQ(READ_OK, printed.lines());
    EXPECT_STREQ("untouched", version);  // no version text in the file
}

TEST_F(McuImage, OtherRecordsBlankLinesAndTextAreIgnored) {
    EXPECT_EQ(1, read({"S2080100000102037E", "S30900010000DEADBEEF00", "S5030001FB", "",
                       "some text", "S70500010000F9", END}));
    EXPECT_EQ(READ_OK, printed.lines());
}

TEST_F(McuImage, RecordsThatEndEarlyOrFailTheirChecksumNameTheirLine) {
    std::string good = s1(0x8000, "\x01\x02\x03");  // S106800001020373
    struct Case {
        std::string line;
        std::string report;
    } cases[] = {
        {"S106800001020374", "Checksum error on line:2"},
        {"S106800001020372", "Checksum error on line:2"},
        {"S1", "premature end of file at length field line 2"},
        {"S10380", "premature end of file at address, line 2"},
        {"S1068000010", "premature end of file at data, line 2"},
        {"S1068000010203", "premature end of file at checksum, line 2"},
        // Every field is digits only: a sign or a blank makes it unreadable.
        {"S10680000102+373", "premature end of file at data, line 2"},
        {"S106 8000010203", "premature end of file at address, line 2"},
        // count 0x80: 125 data bytes make a line of 260 characters; its first piece of
        // 255 ends inside the data.
        {"S1808000" + std::string(252, '0'), "premature end of file at data, line 2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(0, read({HEADER, c.line, good, END})) << c.line;
        EXPECT_EQ(failed({c.report}), printed.lines()) << c.line;
    }
}

TEST_F(McuImage, AMissingTerminationRecordDependsOnTheLastNewline) {
    std::string data = s1(0x8000, "\x01\x02\x03");
    EXPECT_EQ(0, read({HEADER, data, data}));
    EXPECT_EQ(failed({"premature end of file at line 3"}), printed.lines());
    EXPECT_EQ(0, read({HEADER, data, data}, false));
    EXPECT_EQ(failed({"Missing S9 termination record, line 3"}), printed.lines());
    EXPECT_EQ(0, read({data, "S7 ignored"}, false));
    EXPECT_EQ(failed({"Missing S9 termination record, line 2"}), printed.lines());
    EXPECT_EQ(0, read({data, HEADER}, false));  // a skipped header: the next read finds nothing
    EXPECT_EQ(failed({"premature end of file at line 2"}), printed.lines());
    EXPECT_EQ(0, read({}));
    EXPECT_EQ(failed({"premature end of file at line 0"}), printed.lines());
}

TEST_F(McuImage, DataIsAllowedOnlyInTheFlashMap) {
    struct Case {
        unsigned address;
        bool allowed;
    } cases[] = {
        {0x0000, false}, {0x0100, false}, {0x7FFF, false}, {0x8000, true},  {0xFDFF, true},
        {0xFE00, false}, {0xFF7D, false}, {0xFF7E, true},  {0xFF7F, false}, {0xFFDB, false},
        {0xFFDC, true},  {0xFFFE, true},  {0xFFFF, true},
    };
    for (const Case &c : cases) {
        int result = read({s1(c.address, "\x42"), END});
        EXPECT_EQ(c.allowed ? 1 : 0, result) << std::hex << c.address;
        if (c.allowed)
            continue;
        char address[64];
        snprintf(address, sizeof address, "Error, S19 file has data at address %04x.", c.address);
        std::vector<std::string> expected = {"reading s-record file.", "complete.",
                                             "checking address ranges", address,
                                             "A 68HC908GP32 doesn't have flash at this location",
                                             "error in " + path};
        EXPECT_EQ(expected, printed.lines());
    }
}

TEST_F(McuImage, ErasedBytesAndDataPastTheTopPassTheRangeCheck) {
    EXPECT_EQ(1, read({s1(0x0000, "\xFF\xFF"), END}));  // 0xFF is the same as no data
    // A record at 0xFFF8 with 16 bytes puts 8 of them above 0xFFFF, where nothing looks.
    EXPECT_EQ(1, read({s1(0xFFF8, std::string(16, '\x11')), END}));
    // The first failing address is the lowest one, whatever the record order.
    EXPECT_EQ(0, read({s1(0xFF80, "\x01"), s1(0x7FFE, "\x01"), END}));
    EXPECT_EQ("Error, S19 file has data at address 7ffe.", printed.lines()[3]);
}

TEST_F(McuImage, QuietReaderReportsOnlyFailures) {
    kx_Mcuburn quiet(0);
    writeFile(path, s1(0x8000, "\x01") + "\n" + END + "\n");
    EXPECT_EQ(1, quiet.getFirmwareVersion(path.c_str(), version));
    writeFile(path, s1(0x7000, "\x01") + "\n" + END + "\n");
    EXPECT_EQ(0, quiet.getFirmwareVersion(path.c_str(), version));
    std::vector<std::string> expected = {"Error, S19 file has data at address 7000.",
                                         "A 68HC908GP32 doesn't have flash at this location",
                                         "error in " + path};
    EXPECT_EQ(expected, printed.lines());
}

// ---- Firmware version text --------------------------------------------------------------

const std::string WIDE_CTL_STRINGS("Type: WIDE CTL \0Compiled on:\0Jul 30 2001\0" "14:53:36\0", 50);

TEST_F(McuImage, VersionTextIsTheFourStringsFromTheMarkerJoinedByNewlines) {
    std::vector<std::string> lines = {HEADER};
    for (const std::string &line : s1Records(0x8000, "boot\0code\0" + WIDE_CTL_STRINGS + "rest"))
        lines.push_back(line);
    lines.push_back(END);
    ASSERT_EQ(1, read(lines));
    EXPECT_STREQ("Type: WIDE CTL \nCompiled on:\nJul 30 2001\n14:53:36", version);
    EXPECT_EQ(READ_OK, printed.lines());

    // What the card type and date helpers make of it.
    char out[KX_FIRMWARE_TEXT_SIZE];
    EXPECT_STREQ("/fw/pxwc.hex", kx_TestClient::firmwareGetFilename(version, "/", "/fw", out));
    EXPECT_STREQ("Jul 30 2001 14:53:36", kx_TestClient::firmwareGetDate(version, out));
}

TEST_F(McuImage, VersionTextLongerThanTheCallersBufferIsRefused) {
    const std::string head("Type: X \0Compiled on:\0Jul 30 2001\0", 34);
    std::string joined = "Type: X \nCompiled on:\nJul 30 2001\n" + std::string(254 - 34, '9');
    std::vector<std::string> lines = s1Records(0x8000, head + std::string(254 - 34, '9') + '\0');
    lines.push_back(END);
    ASSERT_EQ(1, read(lines));
    EXPECT_EQ(joined, version);  // 254 characters and the NUL

    strcpy(version, "untouched");
    lines = s1Records(0x8000, head + std::string(255 - 34, '9') + '\0');
    lines.push_back(END);
    EXPECT_EQ(0, read(lines));
    EXPECT_STREQ("untouched", version);
    EXPECT_EQ("firmware version in " + path + " is longer than 254 characters",
              printed.lines().back());
}

TEST_F(McuImage, VersionTextFailuresAndInsists) {
    EXPECT_EQ(0, loader.getFirmwareVersion("/nonexistent/card.s19", version));
    EXPECT_EQ(std::vector<std::string>{"couldn't open /nonexistent/card.s19"}, printed.lines());
    printed.clear();
    EXPECT_EQ(0, loader.getFirmwareVersion(nullptr, version));
    EXPECT_EQ(0, loader.getFirmwareVersion(path.c_str(), nullptr));
    ASSERT_EQ(2u, printed.lines().size());
    for (const std::string &line : printed.lines())
        EXPECT_TRUE(isInsistReport(line, "kx_Mcuburn")) << line;
}

}  // namespace
