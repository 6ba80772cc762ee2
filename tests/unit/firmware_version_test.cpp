// Firmware version strings of card microcontrollers: picking out the card type and the
// build date, mapping the type to its firmware file, parsing and comparing build dates.
#include <gtest/gtest.h>

#include <string>

#include "kx_TestClient.h"
#include "print_capture.h"
#include "test_port.h"

using namespace kxtest;

namespace {

// Passes firmware texts to static functions of kx_TestClient and checks three things: the returned
// pointer or number, the text or fields written, and the lines printed. The texts carry the type
// after "Type: " and the date and time on the two lines after "Compiled on:". The file name lookup
// first extracts the type, and the comparison first parses both dates, so failures of the earlier
// step surface through the later one.
const char *WIDE_CTL = "Type: WIDE CTL \nCompiled on:\nJul 30 2001\n14:53:36";

// googletest builds a new fixture for each test, so printed lines never carry over between tests,
// but they do add up within one.
class FirmwareVersion : public testing::Test {
protected:
    PrintCapture printed;
    // Left uninitialised; on success the text functions return this very buffer, which is why
    // tests compare their result with out by address.
    char out[KX_FIRMWARE_TEXT_SIZE];
};

// The text before the marker and after the time line is dropped, and each line is copied as it
// stands: "Feb  1 2002" keeps its two blanks.
TEST_F(FirmwareVersion, DateIsTheDateAndTimeLinesJoinedByABlank) {
    struct Case {
        const char *version;
        const char *date;
    } cases[] = {
        {WIDE_CTL, "Jul 30 2001 14:53:36"},                            // time line ends the text
        {"Compiled on:\nJan 18 2001\n10:04:46\nmore text", "Jan 18 2001 10:04:46"},
        {"junk Compiled on:\nFeb  1 2002\n00:00:01\n", "Feb  1 2002 00:00:01"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(out, kx_TestClient::firmwareGetDate(c.version, out)) << c.version;
        EXPECT_STREQ(c.date, out);
    }
    EXPECT_TRUE(printed.lines().empty());
}

// The marker includes its newline, so "Compiled on: Jul" with a blank does not count and the whole
// text is quoted. In the second text the marker is found but no newline ends the date line, so
// only the part after the marker is quoted.
TEST_F(FirmwareVersion, DateFailuresNameWhatIsMissing) {
    const char *blankNotNewline = "Type: PX6G \nCompiled on: Jul 30 2001\n14:53:36";
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetDate(blankNotNewline, out));
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetDate("Compiled on:\nJul 30 2001", out));
    std::vector<std::string> expected = {
        std::string("couldn't find date in ") + blankNotNewline + "\n",
        "couldn't find first newline in Jul 30 2001\n"};
    EXPECT_EQ(expected, printed.lines());
}

// A blank alone does not end the type, or "CHASSIS PRIMARY" would be cut to "CHASSIS"; a newline
// alone does not either, as the PX6G text shows.
TEST_F(FirmwareVersion, TypeRunsToTheFirstBlankNewlinePair) {
    EXPECT_EQ(out, kx_TestClient::firmwareGetType(WIDE_CTL, out));
    EXPECT_STREQ("WIDE CTL", out);
    EXPECT_EQ(out, kx_TestClient::firmwareGetType("x Type: CHASSIS PRIMARY \n \n", out));
    EXPECT_STREQ("CHASSIS PRIMARY", out);
    EXPECT_TRUE(printed.lines().empty());

    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetType("Type: PX6G\nCompiled on:\n", out));
    EXPECT_STREQ("PX6G\nCompiled on:\n", out);  // keeps the copied text
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetType("type: PX6G \n", out));
    // The quoted texts end in a newline themselves and the message adds its own, hence two at the
    // end.
    std::vector<std::string> expected = {"couldn't find newline in PX6G\nCompiled on:\n\n",
                                         "couldn't find Type in type: PX6G \n\n"};
    EXPECT_EQ(expected, printed.lines());
}

// Several names begin with another one, such as PX6G and PX6GV or AIRFLOW WATCH and AIRFLOW
// WATCH12, so a lookup by prefix could pick the wrong file. AIRFLOW WATCH and AIRFLOW WATCH2 share
// one file.
TEST_F(FirmwareVersion, EveryCardTypeMapsToItsFile) {
    struct Row {
        const char *type, *file;
    } rows[] = {
        {"CHASSIS PRIMARY", "ch_p.hex"}, {"CHASSIS SECONDARY", "ch_s.hex"},
        {"AIRFLOW WATCH", "airw2.hex"},  {"AIRFLOW WATCH2", "airw2.hex"},
        {"AIRFLOW WATCH4", "airw4.hex"}, {"AIRFLOW WATCH6", "airw6.hex"},
        {"AIRFLOW WATCH12", "airw12.hex"}, {"PX2NET", "px2n.hex"},
        {"PX6G", "px6g.hex"},            {"PX6GV", "px6gv.hex"},
        {"PX6K", "px6k.hex"},            {"PX6KV", "px6kv.hex"},
        {"WIDE CTL", "pxwc.hex"},        {"PX6KNT", "px6knt.hex"},
    };
    for (const Row &row : rows) {
        // The blank before the newline is required, since it closes the type.
        std::string version = std::string("Type: ") + row.type + " \nCompiled on:\n";
        ASSERT_EQ(out, kx_TestClient::firmwareGetFilename(version.c_str(), "/", "/images", out));
        // Here a std::string is compared with out, so the characters count; the assertion above
        // compares two addresses.
        EXPECT_EQ(std::string("/images/") + row.file, out) << row.type;
    }
    // Nothing is put between the parts.
    EXPECT_STREQ("fw::px6g.hex",
                 kx_TestClient::firmwareGetFilename("Type: PX6G \n", "::", "fw", out));
    EXPECT_TRUE(printed.lines().empty());
}

// The first two texts yield a type that the table lacks, so the message quotes the type. The third
// fails while extracting the type and prints that step's message instead.
TEST_F(FirmwareVersion, UnknownOrDifferentlyCasedTypeHasNoFile) {
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetFilename("Type: Wide Ctl \n", "/", "d", out));
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetFilename("Type: PX6GX \n", "/", "d", out));
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetFilename("no marker", "/", "d", out));
    std::vector<std::string> expected = {"Wide Ctl is not a known uc type\n",
                                         "PX6GX is not a known uc type\n",
                                         "couldn't find Type in no marker\n"};
    EXPECT_EQ(expected, printed.lines());
}

TEST_F(FirmwareVersion, DateParseSplitsAtBlanksColonsAndNewlines) {
    struct Case {
        const char *date;
        int month, day, year, hour, minute, second;
    } cases[] = {
        {"Jul 30 2001 14:53:36", 7, 30, 2001, 14, 53, 36},
        {"Jan  5 2001 00:00:00", 1, 5, 2001, 0, 0, 0},         // runs of blanks count once
        {"  Dec 31 1999\n23:59:59 extra", 12, 31, 1999, 23, 59, 59},
        {"Foo 31 2001 99:0:0", 0, 31, 2001, 99, 0, 0},          // unknown month: 0; no ranges
        {"jul 2 2003 1:2:3", 0, 2, 2003, 1, 2, 3},             // month names are case-sensitive
    };
    for (const Case &c : cases) {
        // Starting at -1 makes an expected 0, such as the month of "Foo" or a midnight hour, proof
        // that the field was written.
        int v[6] = {-1, -1, -1, -1, -1, -1};
        ASSERT_EQ(1, kx_TestClient::firmwareDateParse(c.date, &v[0], &v[1], &v[2], &v[3], &v[4],
                                                      &v[5])) << c.date;
        int expected[6] = {c.month, c.day, c.year, c.hour, c.minute, c.second};
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(expected[i], v[i]) << c.date << " field " << i;
    }
    EXPECT_TRUE(printed.lines().empty());
}

// A day or year of 0 is refused just like a word that is no number, whereas 0 is accepted for the
// time fields. Five fields instead of six also fail.
TEST_F(FirmwareVersion, DateParseFailsWithAnInsistReport) {
    const char *bad[] = {"", "Jul 0 2001 1:2:3", "Jul xx 2001 1:2:3", "Jul 30 0 1:2:3",
                         "Jul 30 2001 14:53", "   "};
    for (const char *date : bad) {
        // Without this the lines of earlier rows would add up and the count of one below would
        // fail.
        printed.clear();
        int v[6];
        EXPECT_EQ(0, kx_TestClient::firmwareDateParse(date, &v[0], &v[1], &v[2], &v[3], &v[4],
                                                      &v[5])) << date;
        ASSERT_EQ(1u, printed.lines().size()) << date;
        EXPECT_TRUE(isInsistReport(printed.lines()[0])) << printed.lines()[0];
    }
}

// The result is -1 when a is earlier, 1 when it is later. A 0 is ambiguous: it means equal dates
// or a date that could not be parsed, and only the printed report tells them apart.
TEST_F(FirmwareVersion, CompareOrdersByYearMonthDayThenTime) {
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {
        {"Jan 18 2001 10:04:46", "Jul 30 2001 14:53:36", -1},
        {"Jul 30 2001 14:53:36", "Jan 18 2001 10:04:46", 1},
        {"Jul 30 2001 14:53:36", "Jul 30 2001 14:53:36", 0},
        {"Dec 31 2000 23:59:59", "Jan 1 2001 00:00:00", -1},   // year outweighs month
        {"Jul 30 2001 14:53:37", "Jul 30 2001 14:53:36", 1},   // down to the second
        {"Foo 1 2001 00:00:00", "Jan 1 2001 00:00:00", -1},    // unknown month sorts first
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, kx_TestClient::firmwareDateCompare(c.a, c.b)) << c.a << " / " << c.b;
    EXPECT_TRUE(printed.lines().empty());
    // A date with only five numbers cannot be parsed: "equal", after the parser's report.
    EXPECT_EQ(0, kx_TestClient::firmwareDateCompare("Jul 30 2001 14:53:36", "Jul 30 2001 14:53"));
    EXPECT_EQ(1u, printed.lines().size());
}

// One null per call, at differing argument positions; n can serve for the other outputs because
// their values are not checked.
TEST_F(FirmwareVersion, NullArgumentsAreInsistFailures) {
    int n;
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetDate(nullptr, out));
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetType(WIDE_CTL, nullptr));
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetFilename(WIDE_CTL, nullptr, "d", out));
    EXPECT_EQ(0, kx_TestClient::firmwareDateParse("Jul 30 2001 1:2:3", &n, &n, &n, &n, nullptr, &n));
    ASSERT_EQ(4u, printed.lines().size());
    for (const std::string &line : printed.lines())
        EXPECT_TRUE(isInsistReport(line)) << line;
}

// Working buffers hold 254 characters and their NUL: longer input is refused, never
// copied past the buffer.
TEST_F(FirmwareVersion, InputsLongerThanTheWorkingBuffersAreRefused) {
    // The limit applies to what follows "Type: ". "PX6G \n" is 6 characters, so 248 more make
    // exactly 254, and one further x is too many.
    std::string fits = "Type: PX6G \n" + std::string(254 - 6, 'x');
    std::string tooLong = fits + "x";
    EXPECT_EQ(out, kx_TestClient::firmwareGetType(fits.c_str(), out));
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetType(tooLong.c_str(), out));
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetFilename(tooLong.c_str(), "/", "d", out));

    // Counted after "Compiled on:\n": the date line, time line and their newlines take 11 + 1 + 8
    // + 1 = 21 characters, and 233 blanks fill up to 254.
    std::string dateFits = "Compiled on:\nJul 30 2001\n14:53:36\n" + std::string(254 - 21, ' ');
    std::string dateTooLong = dateFits + " ";
    EXPECT_EQ(out, kx_TestClient::firmwareGetDate(dateFits.c_str(), out));
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetDate(dateTooLong.c_str(), out));

    int v[6];
    // The parser's limit covers the whole argument: 20 characters of date plus 234 blanks make
    // 254, and trailing blanks do no harm.
    std::string parseFits = "Jul 30 2001 14:53:36" + std::string(234, ' ');
    std::string parseTooLong = parseFits + " ";
    EXPECT_EQ(1, kx_TestClient::firmwareDateParse(parseFits.c_str(), &v[0], &v[1], &v[2], &v[3],
                                                  &v[4], &v[5]));
    EXPECT_EQ(0, kx_TestClient::firmwareDateParse(parseTooLong.c_str(), &v[0], &v[1], &v[2],
                                                  &v[3], &v[4], &v[5]));
    // The joined path is limited too: 250 for the directory, 1 for the slash and 8 for "pxwc.hex"
    // make 259.
    std::string longDir(250, 'd');
    EXPECT_EQ(nullptr, kx_TestClient::firmwareGetFilename(WIDE_CTL, "/", longDir.c_str(), out));
    std::string refused = "firmware text longer than 254 characters refused";
    // One line for each of the five refused calls above; the three that fit print nothing.
    std::vector<std::string> expected(5, refused);
    EXPECT_EQ(expected, printed.lines());
}

}  // namespace
