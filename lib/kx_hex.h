// Hexadecimal digits decoded by table, for the S-record readers (and the byte fixtures of
// the tests): fields of an exact number of digits, 0-9, a-f or A-F, with no sign, blank
// or prefix.
#ifndef KX_HEX_H
#define KX_HEX_H

// The value of each character as a hexadecimal digit; KX_HEX_NOT_A_DIGIT for the others.
// The bit of KX_HEX_NOT_A_DIGIT is set in no digit's value, so the values of a field can
// be or-ed together and tested once.
#define KX_HEX_NOT_A_DIGIT 0x10
extern const unsigned char kx_hexValues[256];

// The value of c as a hexadecimal digit, or -1.
inline int kx_hexDigit(char c) {
    unsigned value = kx_hexValues[(unsigned char)c];
    return value == KX_HEX_NOT_A_DIGIT ? -1 : (int)value;
}

// Reads the digits (1 to 8) characters of text as one hexadecimal number into *value. 1
// when they all are digits; 0 (and *value untouched) otherwise.
inline int kx_hexField(const char *text, int digits, unsigned *value) {
    unsigned v = 0, seen = 0;
    for (int i = 0; i < digits; i++) {
        unsigned digit = kx_hexValues[(unsigned char)text[i]];
        seen |= digit;
        v = v << 4 | digit;
    }
    if (seen & KX_HEX_NOT_A_DIGIT)
        return 0;
    *value = v;
    return 1;
}

// Decodes count bytes, two digits each, from text into bytes. 1 when every character was
// a digit; otherwise 0, and bytes holds garbage.
inline int kx_hexBytes(const char *text, int count, unsigned char *bytes) {
    unsigned seen = 0;
    for (int i = 0; i < count; i++) {
        unsigned high = kx_hexValues[(unsigned char)text[2 * i]];
        unsigned low = kx_hexValues[(unsigned char)text[2 * i + 1]];
        seen |= high | low;
        bytes[i] = (unsigned char)(high << 4 | low);
    }
    return (seen & KX_HEX_NOT_A_DIGIT) == 0;
}

#endif
