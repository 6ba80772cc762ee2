// The programs' strict reading of command-line numbers: each notation, the range, and
// words that are not wholly one number.
#include <gtest/gtest.h>

#include "number.h"

namespace {

// Drives parseNumber from one table: each row gives a word, its notation, the range it must fall
// in and the expected outcome. A single loop checks the return value and the number stored through
// the pointer. For refused rows the value column is only a filler, since the loop then expects the
// caller's variable to be unchanged.
struct Case {
    const char *text;
    NumberNotation notation;
    long long low, high;
    bool accepted;
    long long value;  // when accepted
};

// Both bounds are inclusive: in 20..8192 the words 20 and 8192 pass, 19 and 8193 fail. The
// notation decides what a leading zero means: "007" is 7 in DECIMAL, but "0103" is octal 67 in
// DECIMAL_HEX_OR_OCTAL, where "08" fails because 8 is no octal digit.
const Case cases[] = {
    {"8192", DECIMAL, 20, 8192, true, 8192},
    {"20", DECIMAL, 20, 8192, true, 20},
    {"007", DECIMAL, 0, 63, true, 7},
    {"-5", DECIMAL, -10, 10, true, -5},
    {"+5", DECIMAL, 0, 10, true, 5},
    {"19", DECIMAL, 20, 8192, false, 0},
    {"8193", DECIMAL, 20, 8192, false, 0},
    {"-1", DECIMAL, 0, 63, false, 0},
    {"0x10", DECIMAL, 0, 100, false, 0},
    {"3x", DECIMAL, 0, 63, false, 0},
    {"abc", DECIMAL, 0, 63, false, 0},
    {"", DECIMAL, 0, 63, false, 0},
    {"-", DECIMAL, -1, 63, false, 0},
    {" 5", DECIMAL, 0, 63, false, 0},
    {"5 ", DECIMAL, 0, 63, false, 0},
    {"99999999999999999999999", DECIMAL, 0, 65535, false, 0},
    {"ffffffff", HEXADECIMAL, 0, NUMBER_MAX_WORD, true, 0xffffffffLL},
    {"0X8000", HEXADECIMAL, 0, NUMBER_MAX_WORD, true, 0x8000},
    {"10", HEXADECIMAL, 0, NUMBER_MAX_WORD, true, 16},
    {"100000000", HEXADECIMAL, 0, NUMBER_MAX_WORD, false, 0},
    {"zz", HEXADECIMAL, 0, NUMBER_MAX_WORD, false, 0},
    {"0x", HEXADECIMAL, 0, NUMBER_MAX_WORD, false, 0},
    {"-1", HEXADECIMAL, 0, NUMBER_MAX_WORD, false, 0},
    {"16", DECIMAL_HEX_OR_OCTAL, 0, 255, true, 16},
    {"0x41", DECIMAL_HEX_OR_OCTAL, 0, 255, true, 0x41},
    {"0103", DECIMAL_HEX_OR_OCTAL, 0, 255, true, 0103},
    {"0", DECIMAL_HEX_OR_OCTAL, 0, 255, true, 0},
    {"-0x80000000", DECIMAL_HEX_OR_OCTAL, NUMBER_MIN_WORD, NUMBER_MAX_WORD, true, -0x80000000LL},
    {"-2147483649", DECIMAL_HEX_OR_OCTAL, NUMBER_MIN_WORD, NUMBER_MAX_WORD, false, 0},
    {"08", DECIMAL_HEX_OR_OCTAL, 0, 255, false, 0},
    {"ff", DECIMAL_HEX_OR_OCTAL, 0, 255, false, 0},
    {"300", DECIMAL_HEX_OR_OCTAL, 0, 255, false, 0},
    {"0x100000000", DECIMAL_HEX_OR_OCTAL, 0, NUMBER_MAX_WORD, false, 0},
};

TEST(Number, WholeWordInItsNotationAndRange) {
    for (const Case &c : cases) {
        // No row expects -12345, so finding it afterwards shows that a refused word stored
        // nothing.
        long long value = -12345;
        EXPECT_EQ(c.accepted, parseNumber(c.text, c.notation, c.low, c.high, &value) == 1)
            << '"' << c.text << '"';
        EXPECT_EQ(c.accepted ? c.value : -12345, value) << '"' << c.text << '"';
    }
}

}  // namespace
