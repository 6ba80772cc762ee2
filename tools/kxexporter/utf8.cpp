// Replacing what is not UTF-8.
#include "utf8.h"

namespace {

const char replacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed sequence at text[i], or 0.
size_t sequenceAt(const std::string &text, size_t i) {
    unsigned char lead = (unsigned char)text[i];
    if (lead < 0x80)
        return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    unsigned char second = (unsigned char)text[i + 1];
    // The second byte's range rules out overlong forms, surrogates and code points above
    // U+10FFFF; the later bytes are plain continuation bytes.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    for (size_t k = 2; k < length; k++)
        if (((unsigned char)text[i + k] & 0xC0) != 0x80)
            return 0;
    return length;
}

}  // namespace

std::string validUtf8(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = sequenceAt(text, i);
        if (length == 0) {
            out += replacement;
            i++;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}
