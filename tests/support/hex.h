// Byte fixtures written out as hexadecimal, and readable dumps for failure messages.
//
//   EXPECT_BYTES_EQ(bytes("00 00 00 08  00 00 00 02 00 00 00 00"), received);
//
//   EXPECT_EQ("00 00 00 0c 00 00 00 02", hex(reply, 0, 8));
//
// bytes() takes pairs of hex digits; blanks, newlines and '|' between pairs are ignored,
// so a fixture can be laid out field by field. A malformed fixture fails the test.
#ifndef KXTEST_HEX_H
#define KXTEST_HEX_H

#include <gtest/gtest.h>

#include <string>

namespace kxtest {

std::string bytes(const char *hex);

// n bytes of value 0, for the zero-filled tails of fixed-size records.
std::string zeros(size_t n);

// count bytes of data from offset from, written the way fixtures are: "00 0c ff". Tests
// that compare such text show a mismatch byte by byte.
std::string hex(const std::string &data, size_t from = 0, size_t count = std::string::npos);

// Rows of 16 bytes: offset, hex bytes and the printable characters.
std::string hexDump(const std::string &data);

// Compares two byte strings; on a difference names the first differing offset and dumps
// the neighbourhood of that offset in both.
testing::AssertionResult bytesEqual(const char *expectedText, const char *actualText,
                                    const std::string &expected, const std::string &actual);

}  // namespace kxtest

#define EXPECT_BYTES_EQ(expected, actual) \
    EXPECT_PRED_FORMAT2(::kxtest::bytesEqual, expected, actual)

#endif
