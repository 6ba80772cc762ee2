// Strict readers of the numbers the exporter takes from flags, query parameters and
// headers: the whole text must be the number, without blanks, signs or exponents.
#ifndef KXEXPORTER_NUMBERS_H
#define KXEXPORTER_NUMBERS_H

#include <cstdint>
#include <string>

// "10", "2.5", "0.25": decimal digits with at most one point; true when from min to max.
bool parseSeconds(const std::string &text, double min, double max, double *seconds);

// Decimal digits only (at most nine); true when from min to max.
bool parseWhole(const std::string &text, long min, long max, long *value);

// One to eight hexadecimal digits, with or without a leading 0x.
bool parseMask(const std::string &text, uint32_t *mask);

#endif
