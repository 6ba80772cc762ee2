// Numbers typed on a command line, read strictly: the whole word must be one number in
// the notation the program documents and within the range of what it stands for. "abc",
// "3x", "" or a value that does not fit is refused, never read as whatever its leading
// digits happen to say.
#ifndef KX_TOOLS_NUMBER_H
#define KX_TOOLS_NUMBER_H

enum NumberNotation {
    DECIMAL,               // 123
    HEXADECIMAL,           // 7b or 0x7b
    DECIMAL_HEX_OR_OCTAL,  // 123, 0x7b or 0173, as the C "%i" conversion reads them
};

// The range of a 32-bit word: a mask from 0 to NUMBER_MAX_WORD; a value that may also be
// typed with a sign from NUMBER_MIN_WORD (it travels as the word of the same bits).
#define NUMBER_MAX_WORD 0xffffffffLL
#define NUMBER_MIN_WORD (-0x80000000LL)

// Reads text as one number in the notation, after an optional sign, from low to high.
// Returns 1 and stores the value, or 0 when any character of text is not part of the
// number or the value lies outside the range.
int parseNumber(const char *text, NumberNotation notation, long long low, long long high,
                long long *value);

#endif
