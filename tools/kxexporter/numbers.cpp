// Strict number readers.
#include "numbers.h"

#include <cstdlib>

bool parseSeconds(const std::string &text, double min, double max, double *seconds) {
    size_t point = text.find('.');
    // Digits may be missing on one side of the point: ".5" and "5." pass, "." alone does not.
    if (text.empty() || text == "." || text.size() > 20 ||
        text.find_first_not_of("0123456789.") != std::string::npos ||
        (point != std::string::npos && text.find('.', point + 1) != std::string::npos))
        return false;
    double value = strtod(text.c_str(), nullptr);
    if (value < min || value > max)
        return false;
    *seconds = value;
    return true;
}

bool parseWhole(const std::string &text, long min, long max, long *value) {
    // Nine digits give at most 999999999, which fits even a 32-bit long, so strtol cannot
    // overflow.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long parsed = strtol(text.c_str(), nullptr, 10);
    if (parsed < min || parsed > max)
        return false;
    *value = parsed;
    return true;
}

bool parseMask(const std::string &text, uint32_t *mask) {
    std::string digits = text;
    // The prefix goes only when something follows it; a bare "0x" keeps its x and fails the digit
    // test.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // Eight digits fill exactly 32 bits: "0xffffffff" gives 4294967295.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    *mask = (uint32_t)strtoul(digits.c_str(), nullptr, 16);
    return true;
}
