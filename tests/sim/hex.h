// Hex fixtures for the simulator's tests: bytes written out as hex text ("00 00 00 02",
// blanks optional) become a byte string, and bytes print back in the same form, so that
// expected wire bytes stand literally in the tests and mismatches read easily.
#ifndef SWSIM_TEST_HEX_H
#define SWSIM_TEST_HEX_H

#include <cctype>
#include <cstdio>
#include <string>

inline std::string bytes(const std::string &hex) {
    std::string out, digits;
    for (char c : hex)
        if (isxdigit((unsigned char)c))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += (char)std::stoi(digits.substr(i, 2), nullptr, 16);
    return out;
}

// count bytes of data from offset from, as "00 0c ff".
inline std::string hex(const std::string &data, size_t from = 0, size_t count = std::string::npos) {
    std::string out;
    char two[4];
    for (unsigned char c : data.substr(from, count)) {
        snprintf(two, sizeof two, "%02x", c);
        out += out.empty() ? two : std::string(" ") + two;
    }
    return out;
}

#endif
