// S-record files made by tools we did not write, GNU objcopy (binutils) and srec_cat
// (srecord), read by both image readers: S3 flash images and S19 microcontroller images.
// The files are made here from binary data, so each read is checked byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "hex.h"
#include "kx_Flashburn.h"
#include "kx_Mcuburn.h"
#include "print_capture.h"
#include "process_runner.h"
#include "scripted_peer.h"
#include "temp_dir.h"

using namespace kxtest;

namespace {

// The path of a program on PATH, or "" when there is none.
std::string findTool(const char *name) {
    const char *path = getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

#define REQUIRE_TOOL(variable, name, package)                                          \
    std::string variable = findTool(name);                                            \
    if (variable.empty())                                                              \
        GTEST_SKIP() << name << " is not installed (Debian package " << package << ")"

// Binary data with no repeating runs, so a misplaced record shows.
std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i++)
        data[i] = (char)((i * 31 + 7 + i / 256) & 0xFF);
    return data;
}

std::vector<std::string> fileLines(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ForeignFiles : public testing::Test {
protected:
    PrintCapture printed;
    TempDir dir;
    std::string binary = dir.path("data.bin");
    std::string records = dir.path("data.srec");

    void run(const std::string &tool, const std::vector<std::string> &args) {
        RunResult r = runProgram(tool, args);
        ASSERT_EQ(0, r.exitStatus) << tool << ": " << r.err;
    }
};

// ---- S3 flash images --------------------------------------------------------------------

class ForeignFlashImage : public ForeignFiles {
protected:
    kx_Flashburn flashburn{1};
    char *image = nullptr;
    unsigned start = 0;
    ~ForeignFlashImage() override { free(image); }

    int read() { return flashburn.getImage(records.c_str(), &image, &start); }
};

TEST_F(ForeignFlashImage, SrecCatS3RecordsEndedByS9AreReadByteForByte) {
    REQUIRE_TOOL(srecCat, "srec_cat", "srecord");
    std::string data = pattern(100003);  // a file of 259 KB: records across reading blocks
    writeFile(binary, data);
    // A load address above 16 MiB makes S3 records; the 2-byte address length asks for an
    // S9 termination record; no header and no count record.
    run(srecCat, {binary, "-binary", "-offset", "0xFFE00000", "-execution-start-address=0",
                  "-o", records, "-motorola", "-address-length=2", "-disable=header",
                  "-disable=data-count"});
    std::vector<std::string> lines = fileLines(readFile(records));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("S3", lines.front().substr(0, 2));
    EXPECT_EQ("S9", lines.back().substr(0, 2));

    ASSERT_EQ(100003, read());
    EXPECT_EQ(0xFFE00000u, start);
    EXPECT_BYTES_EQ(data, std::string(image, 100003));
    std::vector<std::string> expected = {"size = 100003", "reading image file",
                                         "base is ffe00000"};
    EXPECT_EQ(expected, printed.lines());
}

TEST_F(ForeignFlashImage, SrecCatLinesOf98CharactersAreReadWhole) {
    REQUIRE_TOOL(srecCat, "srec_cat", "srecord");
    std::string data = pattern(1000);
    writeFile(binary, data);
    run(srecCat, {binary, "-binary", "-offset", "0x10000000", "-execution-start-address=0",
                  "-o", records, "-motorola", "-address-length=2", "-disable=header",
                  "-disable=data-count", "-line-length=98"});
    std::vector<std::string> lines = fileLines(readFile(records));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(98u, lines.front().size());
    ASSERT_EQ(1000, read());
    EXPECT_BYTES_EQ(data, std::string(image, 1000));
}

TEST_F(ForeignFlashImage, SrecCatDefaultsAreRefusedForTheirHeaderOrS7Record) {
    REQUIRE_TOOL(srecCat, "srec_cat", "srecord");
    writeFile(binary, pattern(100));
    // As it comes: an S0 header first, so no data is counted at all.
    run(srecCat, {binary, "-binary", "-offset", "0x10000", "-o", records, "-motorola",
                  "-address-length=4"});
    EXPECT_EQ("S0", readFile(records).substr(0, 2));
    EXPECT_EQ(0, read());
    EXPECT_EQ(std::vector<std::string>{"error in  " + records}, printed.lines());

    // Without header and count record: S3 records ended by an S7 record.
    run(srecCat, {binary, "-binary", "-offset", "0x10000", "-execution-start-address=0x10000",
                  "-o", records, "-motorola", "-address-length=4", "-disable=header",
                  "-disable=data-count"});
    std::vector<std::string> lines = fileLines(readFile(records));
    ASSERT_EQ("S7", lines.back().substr(0, 2));
    printed.clear();
    EXPECT_EQ(0, read());
    std::vector<std::string> expected = {"size = 100", "reading image file",
                                         "error on line " + std::to_string(lines.size()),
                                         "error in  " + records};
    EXPECT_EQ(expected, printed.lines());
}

TEST_F(ForeignFlashImage, ObjcopyS3IsRefusedForItsHeaderAndReadOnceItsS0AndS7AreGone) {
    REQUIRE_TOOL(objcopy, "objcopy", "binutils");
    std::string data = pattern(1000);
    writeFile(binary, data);
    run(objcopy, {"-I", "binary", "-O", "srec", "--srec-forceS3", "--change-addresses",
                  "0x20000", binary, records});
    std::vector<std::string> lines = fileLines(readFile(records));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("S0", lines.front().substr(0, 2));
    EXPECT_EQ("S7", lines.back().substr(0, 2));
    EXPECT_EQ(0, read());
    EXPECT_EQ(std::vector<std::string>{"error in  " + records}, printed.lines());

    // Its data records as they are (with objcopy's CR LF line ends) read byte for byte.
    std::string dataRecords;
    for (size_t i = 1; i + 1 < lines.size(); i++)
        dataRecords += lines[i] + "\n";
    writeFile(records, dataRecords);
    ASSERT_EQ(1000, read());
    EXPECT_EQ(0x20000u, start);
    EXPECT_BYTES_EQ(data, std::string(image, 1000));
}

// ---- S19 microcontroller images ---------------------------------------------------------

// Firmware for address 0x8000: code, the four version strings, more code.
const std::string VERSION_STRINGS("Type: PX6G \0Compiled on:\0Jan 18 2001\0" "10:04:46\0", 46);

std::string firmware() { return pattern(300) + VERSION_STRINGS + pattern(200); }

class ForeignMcuImage : public ForeignFiles {
protected:
    kx_Mcuburn loader{0};
    char version[KX_FIRMWARE_VERSION_SIZE] = "";

    // Reads the file's version text, then programs it into a scripted switch and returns
    // the image that arrived.
    std::string readAndSend() {
        EXPECT_EQ(1, loader.getFirmwareVersion(records.c_str(), version))
            << testing::PrintToString(printed.lines());
        EXPECT_STREQ("Type: PX6G \nCompiled on:\nJan 18 2001\n10:04:46", version);
        ScriptedPeer peer("127.0.0.2", KX_MCU_PORT);
        peer.connection().readBytes(58 + 65536).write(std::string("card programmed\0", 16)).close();
        peer.start();
        EXPECT_EQ(1, loader.program("127.0.0.2", records.c_str(), 5));
        peer.finish();
        std::string received = peer.received(0);
        return received.size() > 58 ? received.substr(58) : "";
    }
    static std::string expectedImage() {
        std::string data = firmware();
        return std::string(0x8000, '\xFF') + data + std::string(0x8000 - data.size(), '\xFF');
    }
};

TEST_F(ForeignMcuImage, SrecCatS19WithHeaderAndCountRecordIsReadAndSent) {
    REQUIRE_TOOL(srecCat, "srec_cat", "srecord");
    writeFile(binary, firmware());
    run(srecCat, {binary, "-binary", "-offset", "0x8000", "-execution-start-address=0x8000",
                  "-o", records, "-motorola", "-address-length=2"});
    std::vector<std::string> lines = fileLines(readFile(records));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("S0", lines.front().substr(0, 2));
    EXPECT_EQ("S5", lines[lines.size() - 2].substr(0, 2));
    EXPECT_EQ("S9", lines.back().substr(0, 2));
    EXPECT_BYTES_EQ(expectedImage(), readAndSend());
}

TEST_F(ForeignMcuImage, ObjcopyS19IsReadAndSent) {
    REQUIRE_TOOL(objcopy, "objcopy", "binutils");
    writeFile(binary, firmware());
    run(objcopy, {"-I", "binary", "-O", "srec", "--change-addresses", "0x8000", binary, records});
    std::vector<std::string> lines = fileLines(readFile(records));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("S1", lines[1].substr(0, 2));
    EXPECT_EQ("S9", lines.back().substr(0, 2));
    EXPECT_BYTES_EQ(expectedImage(), readAndSend());
}

TEST_F(ForeignMcuImage, AnObjcopyImageOutsideTheFlashIsRefused) {
    REQUIRE_TOOL(objcopy, "objcopy", "binutils");
    writeFile(binary, firmware());
    run(objcopy, {"-I", "binary", "-O", "srec", "--change-addresses", "0x7F00", binary, records});
    EXPECT_EQ(0, loader.getFirmwareVersion(records.c_str(), version));
    std::vector<std::string> expected = {"Error, S19 file has data at address 7f00.",
                                         "A 68HC908GP32 doesn't have flash at this location",
                                         "error in " + records};
    EXPECT_EQ(expected, printed.lines());
}

}  // namespace
