// Hexadecimal digits decoded by table, for the S-record readers (and the byte fixtures of
// the tests): fields of an exact number of digits, 0-9, a-f or A-F, with no sign, blank
// or prefix.
#ifndef KX_HEX_H
#define KX_HEX_H

// The value of each character as a hexadecimal digit; KX_HEX_NOT_A_DIGIT for the others.
// Its bit is set in no digit's value, so the values of a field can be or-ed together and
// tested once.
#define KX_HEX_NOT_A_DIGIT 0x10
struct kx_HexDigits {
    unsigned char value[256];
};
extern const kx_HexDigits kx_hexDigits;

// The byte that each pair of characters writes in two digits (the first character in the
// high byte of the index); KX_HEX_NOT_A_PAIR where either is not a digit. One look-up per
// byte is what makes reading large images fast.
#define KX_HEX_NOT_A_PAIR 0x100
struct kx_HexPairs {
    unsigned short value[65536];
};
extern const kx_HexPairs kx_hexPairs;

// The value of c as a hexadecimal digit, or -1.
inline int kx_hexDigit(char c) {
    unsigned value = kx_hexDigits.value[(unsigned char)c];
    return value == KX_HEX_NOT_A_DIGIT ? -1 : (int)value;
}

// Reads the digits (1 to 8) characters of text as one hexadecimal number into *value. 1
// when they all are digits; 0 (and *value untouched) otherwise.
inline int kx_hexField(const char *text, int digits, unsigned *value) {
    unsigned v = 0, seen = 0;
    for (int i = 0; i < digits; i++) {
        unsigned digit = kx_hexDigits.value[(unsigned char)text[i]];
        seen |= digit;
        v = v << 4 | digit;
    }
    if (seen & KX_HEX_NOT_A_DIGIT)
        return 0;
    *value = v;
    return 1;
}

// Decodes count bytes, two digits each, from text into bytes, and adds them to *sum (as
// S-record checksums need, at no extra pass). 1 when every character was a digit;
// otherwise 0, and bytes and *sum hold garbage.
inline int kx_hexBytes(const char *text, int count, unsigned char *bytes, unsigned *sum) {
    unsigned seen = 0, total = *sum;
    for (int i = 0; i < count; i++) {
        unsigned pair = (unsigned char)text[2 * i] << 8 | (unsigned char)text[2 * i + 1];
        unsigned value = kx_hexPairs.value[pair];
        seen |= value;
        total += value;
        bytes[i] = (unsigned char)value;
    }
    *sum = total;
    return (seen & KX_HEX_NOT_A_PAIR) == 0;
}

inline int kx_hexBytes(const char *text, int count, unsigned char *bytes) {
    unsigned sum = 0;
    return kx_hexBytes(text, count, bytes, &sum);
}

#endif
