// kx_LineReader against the C library's fgets on the same files: the same lines, cut at
// the same places, also where a line straddles the end of a block, outgrows the room,
// holds NUL bytes or lacks its final newline.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "kx_lines.h"
#include "temp_dir.h"

using namespace kxtest;

namespace {

// The lines fgets with room cuts from the file; a line's length is how far the file
// position moved, so NUL bytes inside it count.
std::vector<std::string> fgetsLines(const std::string &path, int room) {
    std::vector<std::string> lines;
    FILE *fp = fopen(path.c_str(), "r");
    std::vector<char> buffer((size_t)room);
    for (long before = 0; fgets(buffer.data(), room, fp) != nullptr; before = ftell(fp))
        lines.emplace_back(buffer.data(), (size_t)(ftell(fp) - before));
    fclose(fp);
    return lines;
}

std::vector<std::string> readerLines(const std::string &path, int room) {
    std::vector<std::string> lines;
    FILE *fp = fopen(path.c_str(), "r");
    kx_LineReader reader(fp, room);
    const char *text;
    int length;
    while (reader.next(&text, &length))
        lines.emplace_back(text, (size_t)length);
    EXPECT_EQ(0, ferror(fp));
    fclose(fp);
    return lines;
}

// About three blocks of lines from 0 to 299 characters, so that lines of every kind
// straddle the ends of the blocks.
std::string manyLines() {
    std::string text;
    for (unsigned i = 0; text.size() < 3 * KX_LINES_BLOCK_SIZE + 1000; i++)
        text += std::string(i * 7919 % 300, (char)('a' + i % 26)) + "\n";
    return text;
}

TEST(LineReader, CutsEveryFileAsFgetsDoes) {
    TempDir dir;
    std::string path = dir.path("lines");
    const std::string files[] = {
        "",
        "one line without newline",
        "\n\n\nthree empty lines first\n",
        std::string(98, 'x') + "\n" + std::string(99, 'y') + "\n" + std::string(100, 'z') + "\n" +
            std::string(101, 'w'),
        std::string("NUL\0inside\n\0\0\n", 15),
        std::string(KX_LINES_BLOCK_SIZE, 'b'),  // one block without a newline
        std::string(KX_LINES_BLOCK_SIZE - 1, 'c') + "\n" + std::string(200, 'd') + "\n",
        manyLines(),
        manyLines() + "the end without newline",
    };
    for (const std::string &text : files) {
        ASSERT_TRUE(writeFile(path, text));
        for (int room : {2, 100, 4096}) {
            if (room == 2 && text.size() > KX_LINES_BLOCK_SIZE)
                continue;  // a line per character: the one-block file covers the refills
            std::vector<std::string> expected = fgetsLines(path, room);
            std::vector<std::string> lines = readerLines(path, room);
            ASSERT_EQ(expected.size(), lines.size()) << "room " << room << ", file of "
                                                     << text.size() << " bytes";
            for (size_t i = 0; i < lines.size(); i++)
                ASSERT_EQ(expected[i], lines[i]) << "line " << i + 1 << ", room " << room;
        }
    }
}

TEST(LineReader, AFailedReadEndsTheLinesWithTheStreamsError) {
    TempDir dir;
    FILE *fp = fopen(dir.path().c_str(), "r");  // a directory opens, but cannot be read
    ASSERT_NE(nullptr, fp);
    kx_LineReader reader(fp, 100);
    const char *text;
    int length;
    EXPECT_EQ(0, reader.next(&text, &length));
    EXPECT_NE(0, ferror(fp));
    fclose(fp);
}

}  // namespace
