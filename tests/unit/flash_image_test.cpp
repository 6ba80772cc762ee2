// The flash image reader: S3 data records read in two passes into one contiguous block,
// S9 records skipped wherever they stand, anything else ending the file; and the release
// text found inside an image.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "hex.h"
#include "kx_Flashburn.h"
#include "print_capture.h"
#include "temp_dir.h"
#include "test_port.h"

using namespace kxtest;

namespace {

class FlashImage : public testing::Test {
protected:
    PrintCapture printed;
    TempDir dir;
    kx_Flashburn flashburn{1};
    char *image = nullptr;
    unsigned start = 0;

    ~FlashImage() override { free(image); }

    // Writes the lines as a file and reads it; returns the size.
    int read(const std::vector<std::string> &lines) {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\n";
        path = dir.path("image.s3");
        writeFile(path, text);
        return flashburn.getImage(path.c_str(), &image, &start);
    }
    std::string content(int size) const { return std::string(image, (size_t)size); }

    std::string path;
};

// A data record of 42 bytes: the longest line the reader takes, 98 characters.
const std::string LONG_RECORD =
    "S32F00010000" + std::string(84, 'A') + "EB";

TEST_F(FlashImage, ContiguousRecordsMakeOneBlockLoadedAtTheFirstAddress) {
    int size = read({"S30900010000DEADBEEFBD",
                     "S9030000FC",  // skipped, reading goes on after it
                     "S30700010004CAFE2B"});
    ASSERT_EQ(6, size);
    EXPECT_EQ(0x10000u, start);
    EXPECT_BYTES_EQ(bytes("DE AD BE EF CA FE"), content(size));
    std::vector<std::string> expected = {"size = 6", "reading image file", "base is 10000"};
    EXPECT_EQ(expected, printed.lines());
}

TEST_F(FlashImage, AFileWithoutTerminationRecordReadsToItsEnd) {
    ASSERT_EQ(2, read({"S307FFF00000ABCD91"}));
    EXPECT_EQ(0xFFF00000u, start);
    EXPECT_BYTES_EQ(bytes("AB CD"), content(2));
}

TEST_F(FlashImage, LinesOf98CharactersAreReadWholeLongerOnesEndInAnError) {
    ASSERT_EQ(98u, LONG_RECORD.size());
    ASSERT_EQ(46, read({LONG_RECORD, "S3090001002ADEADBEEF93"}));
    EXPECT_BYTES_EQ(std::string(42, '\xAA') + bytes("DE AD BE EF"), content(46));

    printed.clear();
    free(image);
    image = nullptr;
    // One character more: the rest of the line arrives as a piece of its own.
    EXPECT_EQ(0, read({LONG_RECORD + "0", "S3090001002ADEADBEEF93"}));
    std::vector<std::string> expected = {"size = 42", "reading image file", "error on line 2",
                                         "error in  " + path};
    EXPECT_EQ(expected, printed.lines());
}

TEST_F(FlashImage, RecordsThatDoNotFollowOnAreNotContiguous) {
    const char *second[] = {"S30700010005CAFE2A",   // gap of one byte
                            "S30700010003CAFE2C",   // overlap of one byte
                            "S30700000000CAFE30"};  // back to the start
    for (const char *record : second) {
        printed.clear();
        EXPECT_EQ(0, read({"S30900010000DEADBEEFBD", record})) << record;
        std::vector<std::string> expected = {"size = 6", "reading image file",
                                             "hex file not contiguous.", "error in  " + path};
        EXPECT_EQ(expected, printed.lines()) << record;
    }
}

TEST_F(FlashImage, ARecordWhoseChecksumFailsIsRefusedWithItsLine) {
    // The checksum is the complement of the low byte of the sum of the count, address and
    // data bytes: 2B for this record.
    for (const char *record : {"S30700010004CAFE2A", "S30700010004CAFE2C",
                               "S30700010004CAFF2B"}) {  // a data byte changed
        printed.clear();
        EXPECT_EQ(0, read({"S30900010000DEADBEEFBD", record, "S9030000FC"})) << record;
        std::vector<std::string> expected = {"size = 6", "reading image file",
                                             "Checksum error on line:2", "error in  " + path};
        EXPECT_EQ(expected, printed.lines()) << record;
    }
}

TEST_F(FlashImage, OtherRecordsEndTheFileWithTheirLine) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> printed;
    } cases[] = {
        // A header first: no bytes counted at all.
        {{"S00600004844521B", "S30900010000DEADBEEFBD"}, {}},
        // An S7 termination record or a blank line after the data.
        {{"S30900010000DEADBEEFBD", "S30700010004CAFE2B", "S70500010000F9"},
         {"size = 6", "reading image file", "error on line 3"}},
        {{"S30900010000DEADBEEFBD", "", "S30700010004CAFE2B"},
         {"size = 4", "reading image file", "error on line 2"}},
        {{"S30900010000DEADBEEFBD", "S5030001FB"},
         {"size = 4", "reading image file", "error on line 2"}},
        // Unreadable fields: a count that is not hexadecimal ends the counting there; an
        // address that is not, or data that runs past the line, fail on their line.
        {{"S30900010000DEADBEEFBD", "S3G900010004DEADBEEF00"},
         {"size = 4", "reading image file", "error on line 2"}},
        {{"S30900010000DEADBEEFBD", "S3090001000XDEADBEEF00"},
         {"size = 8", "reading image file", "error on line 2"}},
        {{"S30900010000DEADBEEFBD", "S30900010004DEAD"},
         {"size = 8", "reading image file", "error on line 2"}},
        // A checksum that is missing or not hexadecimal makes the record unreadable.
        {{"S30900010000DEADBEEFBD", "S30700010004CAFE"},
         {"size = 6", "reading image file", "error on line 2"}},
        {{"S30900010000DEADBEEFBD", "S30700010004CAFE2G"},
         {"size = 6", "reading image file", "error on line 2"}},
    };
    for (const Case &c : cases) {
        printed.clear();
        EXPECT_EQ(0, read(c.lines)) << c.lines[0];
        std::vector<std::string> expected = c.printed;
        expected.push_back("error in  " + path);
        EXPECT_EQ(expected, printed.lines()) << c.lines[1];
    }
}

// 8,589,935 lines of "S3FF" (43 MB) claim 250 bytes each, more than an int holds in all:
// the count stops at the largest int, and the first line fails as the record it is not.
TEST_F(FlashImage, ClaimsBeyondTheLargestIntAreCountedWithoutOverflow) {
    const size_t lines = 2147483647u / 250 + 1;
    std::string text;
    text.reserve(lines * 5);
    for (size_t i = 0; i < lines; i++)
        text += "S3FF\n";
    path = dir.path("huge.s3");
    ASSERT_TRUE(writeFile(path, text));
    EXPECT_EQ(0, flashburn.getImage(path.c_str(), &image, &start));
    std::vector<std::string> expected = {"size = 2147483647", "reading image file",
                                         "error on line 1", "error in  " + path};
    EXPECT_EQ(expected, printed.lines());
}

TEST_F(FlashImage, EmptyOrMissingFilesAreRefused) {
    EXPECT_EQ(0, read({}));
    EXPECT_EQ(0, flashburn.getImage("/nonexistent/image.s3", &image, &start));
    std::vector<std::string> expected = {"error in  " + path,
                                         "couldn't open /nonexistent/image.s3"};
    EXPECT_EQ(expected, printed.lines());
    printed.clear();
    EXPECT_EQ(0, flashburn.getImage(nullptr, &image, &start));
    EXPECT_EQ(0, flashburn.getImage(path.c_str(), &image, nullptr));
    ASSERT_EQ(2u, printed.lines().size());
    EXPECT_TRUE(isInsistReport(printed.lines()[0], "kx_Flashburn")) << printed.lines()[0];
}

// ---- Release text -----------------------------------------------------------------------

TEST_F(FlashImage, VersionStringIsCopiedFromTheWordReleaseOn) {
    std::string data = std::string("boot\0", 5) + "kx switch release 4.2 (Jul 30 2001)" +
                       std::string("\0tail\0\xAA\xBB", 8);
    char version[256];
    memset(version, '#', sizeof version);
    ASSERT_EQ(1, flashburn.getVersionString(&data[0], (int)data.size(), version));
    EXPECT_STREQ("release 4.2 (Jul 30 2001)", version);
    EXPECT_EQ('\0', version[199]);  // padded with NULs up to 200
    EXPECT_EQ('#', version[200]);
    EXPECT_BYTES_EQ(bytes("00 00"), data.substr(data.size() - 2));  // the last two bytes are cleared

    std::string none("no\0such\0words", 14);
    EXPECT_EQ(0, flashburn.getVersionString(&none[0], (int)none.size(), version));
    // A text that runs to the end of the image stops at the bytes it cleared.
    std::string atEnd("releaseXY", 9);
    ASSERT_EQ(1, flashburn.getVersionString(&atEnd[0], 9, version));
    EXPECT_STREQ("release", version);
    EXPECT_TRUE(printed.lines().empty());
}

TEST_F(FlashImage, VersionStringOfTwoHundredCharactersOrMoreHasNoTerminator) {
    std::string data = "release" + std::string(300, 'v') + std::string(2, '\0');
    char version[256];
    memset(version, '#', sizeof version);
    ASSERT_EQ(1, flashburn.getVersionString(&data[0], (int)data.size(), version));
    EXPECT_EQ(data.substr(0, 200), std::string(version, 200));
    EXPECT_EQ('#', version[200]);

    char one[1] = {'r'};
    EXPECT_EQ(0, flashburn.getVersionString(one, 1, version));
    EXPECT_EQ('\0', one[0]);
    EXPECT_EQ(0, flashburn.getVersionString(one, 0, version));
    ASSERT_EQ(1u, printed.lines().size());
    EXPECT_TRUE(isInsistReport(printed.lines()[0], "kx_Flashburn"));
}

}  // namespace
