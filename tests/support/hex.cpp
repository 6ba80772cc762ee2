// Hex fixtures and dumps.
#include "hex.h"

#include <stdio.h>

#include <algorithm>

#include "kx_hex.h"

namespace kxtest {

static bool isSeparator(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '|';
}

std::string bytes(const char *hex) {
    std::string out;
    for (const char *p = hex; *p != 0;) {
        if (isSeparator(*p)) {
            p++;
            continue;
        }
        unsigned char byte;
        // One pair is decoded per pass, so separators are skipped only between passes. A rejected
        // pair fails the test but still returns the bytes decoded so far.
        if (!kx_hexBytes(p, 1, &byte)) {
            ADD_FAILURE() << "malformed hex fixture at offset " << (p - hex) << ": \"" << hex
                          << "\"";
            return out;
        }
        out.push_back((char)byte);
        p += 2;
    }
    return out;
}

std::string zeros(size_t n) { return std::string(n, '\0'); }

std::string hex(const std::string &data, size_t from, size_t count) {
    std::string out;
    char two[4];
    // substr throws when its start lies past the end, so from is clamped and such a call yields
    // "". Unsigned bytes keep 0x80 and above to two digits.
    for (unsigned char c : data.substr(std::min(from, data.size()), count)) {
        snprintf(two, sizeof two, out.empty() ? "%02x" : " %02x", c);
        out += two;
    }
    return out;
}

std::string hexDump(const std::string &data) {
    std::string out;
    char piece[32];
    for (size_t row = 0; row < data.size(); row += 16) {
        snprintf(piece, sizeof piece, "%06zx  ", row);
        out += piece;
        std::string text;
        // Runs all 16 columns even past the end: the last row is padded with blanks so its text
        // column lines up.
        for (size_t i = row; i < row + 16; i++) {
            if (i < data.size()) {
                unsigned char c = (unsigned char)data[i];
                snprintf(piece, sizeof piece, "%02x ", c);
                text.push_back(c >= 0x20 && c < 0x7f ? (char)c : '.');
            } else {
                snprintf(piece, sizeof piece, "   ");
            }
            out += piece;
        }
        out += " " + text + "\n";
    }
    return out;
}

// The 64 bytes around offset, as a dump whose offsets are those of the whole string.
static std::string dumpAround(const std::string &data, size_t offset) {
    // Starts on a row boundary two rows before the one holding offset: 100 gives 68 / 16 * 16 =
    // 64, so bytes 64 to 127 are shown.
    size_t start = offset < 32 ? 0 : (offset - 32) / 16 * 16;
    std::string dump = hexDump(data.substr(std::min(start, data.size()), 64));
    std::string out;
    char label[16];
    size_t row = start;
    for (size_t at = 0; at < dump.size(); row += 16) {
        size_t end = dump.find('\n', at);
        snprintf(label, sizeof label, "%06zx", row);
        // hexDump counted from 0, so its six-digit label is swapped for the real offset.
        // Nonprintable bytes appear as '.', so a newline marks only a row's end.
        out += label + dump.substr(at + 6, end + 1 - at - 6);
        at = end + 1;
    }
    return out.empty() ? "(nothing)\n" : out;
}

testing::AssertionResult bytesEqual(const char *expectedText, const char *actualText,
                                    const std::string &expected, const std::string &actual) {
    if (expected == actual)
        return testing::AssertionSuccess();
    // When one string is a prefix of the other, this stops at the shorter length: "ab" against
    // "abc" gives 2.
    size_t first = 0;
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
        first++;
    return testing::AssertionFailure()
           << actualText << " differs from " << expectedText << " at offset " << first
           << " (sizes: expected " << expected.size() << ", actual " << actual.size() << ")\n"
           << "expected:\n" << dumpAround(expected, first)
           << "actual:\n" << dumpAround(actual, first);
}

}  // namespace kxtest
