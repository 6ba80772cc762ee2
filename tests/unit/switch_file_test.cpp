// The switch address file: address lines read in file order (everything else skipped),
// the array owned by the object, and lists written back by atomic replacement.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kx_SwitchFile.h"
#include "print_capture.h"
#include "scripted_peer.h"
#include "temp_dir.h"
#include "test_port.h"

using namespace kxtest;

namespace {

// The names in a directory, "." and ".." left out.
std::vector<std::string> entries(const std::string &path) {
    // A path that cannot be opened gives an empty list, so a missing directory and an empty one
    // look alike here. readdir promises no order, so comparing the result with several names would
    // need sorting first.
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    for (struct dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    if (d != nullptr)
        closedir(d);
    return names;
}

class SwitchFile : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the capture covers the lifetime of
    // the others, and path can use dir in its initializer because dir already exists.
    PrintCapture printed;
    TempDir dir;
    kx_SwitchFile file;
    std::string path = dir.path("switches");
    int *addresses = nullptr;

    // The returned vector is a copy made from count and pointer; the array itself stays with file
    // and remains reachable through addresses. With a count of 0 the range is empty and nothing is
    // read through the pointer.
    std::vector<int> readBack(const std::string &text) {
        writeFile(path, text);
        int n = file.fromFile(path.c_str(), &addresses);
        return std::vector<int>(addresses, addresses + n);
    }
};

TEST_F(SwitchFile, AddressLinesAreReadInOrderEverythingElseSkipped) {
    std::vector<int> found = readBack("# switches of rack 3\n"
                                      "\n"
                                      "10.0.0.1\n"
                                      "core-switch\n"
                                      "10.0.0.2 core-switch\n"
                                      "  192.168. 1.+7\n"
                                      "10.0.0.300\n"
                                      "10.0.0\n");
    // Text after a full address is ignored, and blanks before a number or a plus sign are
    // accepted, so the padded line gives 192.168.1.7. Three numbers are too few, so 10.0.0 is
    // skipped. 300 is 256 + 44, which leaves 44.
    std::vector<int> expected = {ipv4("10.0.0.1"), ipv4("10.0.0.2"), ipv4("192.168.1.7"),
                                 ipv4("10.0.0.44")};  // 300 keeps its low 8 bits
    EXPECT_EQ(expected, found);
    EXPECT_TRUE(printed.lines().empty());
}

TEST_F(SwitchFile, LongLinesAreReadInPiecesEachJudgedOnItsOwn) {
    // 259 characters make one piece: the address after them starts the next piece; one
    // character earlier, the piece takes the address's first digit and the rest reads as
    // another address.
    std::vector<int> found = readBack(std::string(259, '#') + "10.1.2.3\n" +
                                      std::string(258, '#') + "10.1.2.4\n");
    EXPECT_EQ((std::vector<int>{ipv4("10.1.2.3"), ipv4("0.1.2.4")}), found);
}

TEST_F(SwitchFile, WritingTheListJustReadGivesOneDottedQuadPerLine) {
    std::vector<int> found = readBack("10.0.0.1 a\n# b\n255.0.128.7\n");
    ASSERT_EQ(2u, found.size());
    std::string copy = dir.path("copy");
    // The array handed out by the read is passed straight back in, so it has to stay valid while
    // the same object writes. The text after the first address and the comment line do not survive
    // the round trip.
    EXPECT_EQ(1, file.toFile(copy.c_str(), 2, addresses));
    EXPECT_EQ("10.0.0.1\n255.0.128.7\n", readFile(copy));
    EXPECT_TRUE(printed.lines().empty());
}

TEST_F(SwitchFile, ReplacingAFileKeepsItsPermissionsAndLeavesNoTemporaryBehind) {
    writeFile(path, "old list\n");
    // The mode is set explicitly so that the umask does not decide it; a replacement created with
    // default permissions would normally differ from 0640 and fail the check below.
    chmod(path.c_str(), 0640);
    int list[3] = {ipv4("127.0.0.2"), ipv4("127.0.0.3"), ipv4("1.2.3.4")};
    ASSERT_EQ(1, file.toFile(path.c_str(), 3, list));
    EXPECT_EQ("127.0.0.2\n127.0.0.3\n1.2.3.4\n", readFile(path));
    struct stat status;
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);
    EXPECT_EQ(std::vector<std::string>{"switches"}, entries(dir.path()));
}

TEST_F(SwitchFile, AFailedWriteLeavesTheOldListWhole) {
    writeFile(path, "10.9.9.9\n");
    int list[1] = {ipv4("10.0.0.1")};
    std::string missing = dir.path("no-such-dir/switches");
    EXPECT_EQ(0, file.toFile(missing.c_str(), 1, list));  // cannot be created
    EXPECT_EQ(0, file.toFile(path.c_str(), 0, list));     // an empty list is refused
    EXPECT_EQ(0, file.toFile(path.c_str(), 1, nullptr));
    EXPECT_EQ("10.9.9.9\n", readFile(path));
    ASSERT_EQ(3u, printed.lines().size());
    for (const std::string &line : printed.lines())
        EXPECT_TRUE(isInsistReport(line, "kx_SwitchFile")) << line;
    // A negative count writes an empty list.
    printed.clear();
    EXPECT_EQ(1, file.toFile(path.c_str(), -1, list));
    EXPECT_EQ("", readFile(path));
}

TEST_F(SwitchFile, FilesWithoutAddressesAreFailures) {
    EXPECT_TRUE(readBack("# nothing here\n\n").empty());
    std::string missing = dir.path("missing");
    EXPECT_EQ(0, file.fromFile(missing.c_str(), &addresses));
    // The first line comes from the file that held no address, the other two from the missing
    // file: its open error and then the same kind of report.
    ASSERT_EQ(3u, printed.lines().size());
    EXPECT_TRUE(isInsistReport(printed.lines()[0], "kx_SwitchFile")) << printed.lines()[0];
    EXPECT_EQ("couldn't open " + missing, printed.lines()[1]);
    EXPECT_TRUE(isInsistReport(printed.lines()[2], "kx_SwitchFile")) << printed.lines()[2];
}

TEST_F(SwitchFile, EachReadHandsOutAFreshArrayOfItsOwn) {
    EXPECT_EQ(std::vector<int>{ipv4("10.0.0.1")}, readBack("10.0.0.1\n"));
    std::vector<int> second = readBack("10.0.0.2\n10.0.0.3\n");
    EXPECT_EQ((std::vector<int>{ipv4("10.0.0.2"), ipv4("10.0.0.3")}), second);
}

}  // namespace
