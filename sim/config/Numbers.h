// Numbers as scenario files and control commands write them: decimal, or hexadecimal
// after 0x; ports alone or as a range.
#ifndef SWSIM_NUMBERS_H
#define SWSIM_NUMBERS_H

#include <string>

namespace swsim {

// Decimal, or hexadecimal after 0x; a leading '-' only where min is negative.
bool parseNumber(const std::string &text, long long min, long long max, long long *value);

// A port or a range of ports: "5" or "0-23".
bool parsePortRange(const std::string &text, int *first, int *last);

}  // namespace swsim

#endif
