// Parsing of numbers and port ranges.
#include "Numbers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace swsim {

// Accepts a text only when the whole of it is one number in range, so trailing characters,
// surrounding blanks and overflow all fail. The port range parser builds on this, and both write
// their results only on success.
bool parseNumber(const std::string &text, long long min, long long max, long long *value) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *start = text.c_str();
    char *end;
    errno = 0;
    long long parsed = strtoll(start, &end, hex ? 16 : 10);
    if (text.empty() || *end != 0 || errno != 0 || parsed < min || parsed > max ||
        isspace((unsigned char)text[0]))
        return false;
    *value = parsed;
    return true;
}

bool parsePortRange(const std::string &text, int *first, int *last) {
    // The search starts at the second character, so "-5" is not split but parsed whole and refused
    // as negative. "0-23" gives 0 and 23; "5-" fails on its empty second half.
    size_t dash = text.find('-', 1);
    long long a, b;
    if (dash == std::string::npos) {
        if (!parseNumber(text, 0, INT_MAX, &a))
            return false;
        b = a;
    } else if (!parseNumber(text.substr(0, dash), 0, INT_MAX, &a) ||
               !parseNumber(text.substr(dash + 1), 0, INT_MAX, &b) || b < a) {
        return false;
    }
    *first = (int)a;
    *last = (int)b;
    return true;
}

}  // namespace swsim
