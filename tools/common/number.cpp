// Strict reading of command-line numbers.
#include "number.h"

#include <ctype.h>

// Far beyond every range a program asks for, and far from overflowing while digits add up.
#define MAGNITUDE_LIMIT (1ULL << 60)

// The value of a digit of base 16 or less, or -1.
static int digitValue(char c) {
    if (!isxdigit((unsigned char)c))
        return -1;
    return isdigit((unsigned char)c) ? c - '0' : tolower((unsigned char)c) - 'a' + 10;
}

static int hasHexPrefix(const char *p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

// The base the digits at p are written in; skips a 0x prefix.
static int baseOf(const char **p, NumberNotation notation) {
    if (notation == DECIMAL)
        return 10;
    if (hasHexPrefix(*p)) {
        *p += 2;
        return 16;
    }
    if (notation == HEXADECIMAL)
        return 16;
    return (*p)[0] == '0' && (*p)[1] != 0 ? 8 : 10;
}

int parseNumber(const char *text, NumberNotation notation, long long low, long long high,
                long long *value) {
    const char *p = text;
    int negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    int base = baseOf(&p, notation);
    if (*p == 0)
        return 0;  // no digit at all
    unsigned long long magnitude = 0;
    for (; *p != 0; p++) {
        int digit = digitValue(*p);
        if (digit < 0 || digit >= base)
            return 0;
        magnitude = magnitude * base + digit;
        if (magnitude > MAGNITUDE_LIMIT)
            return 0;
    }
    long long number = negative ? -(long long)magnitude : (long long)magnitude;
    if (number < low || number > high)
        return 0;
    *value = number;
    return 1;
}
