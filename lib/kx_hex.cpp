// The tables of kx_hex.h, computed by the compiler.
#include "kx_hex.h"

// -1 stands for any character outside the three ranges; 'f' gives 'f' - 'a' + 10 = 15.
static constexpr int digitValue(int c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

static constexpr kx_HexDigits digitTable() {
    kx_HexDigits table{};
    for (int c = 0; c < 256; c++)
        table.value[c] = digitValue(c) < 0 ? KX_HEX_NOT_A_DIGIT : (unsigned char)digitValue(c);
    return table;
}

static constexpr kx_HexPairs pairTable() {
    kx_HexPairs table{};
    for (int pair = 0; pair < 65536; pair++) {
        int high = digitValue(pair >> 8), low = digitValue(pair & 0xFF);
        // The index matches the one kx_hexBytes builds: the pair 1F is 0x3146, so high is 1, low
        // is 15 and the entry is 1 << 4 | 15 = 0x1F.
        table.value[pair] =
            high < 0 || low < 0 ? KX_HEX_NOT_A_PAIR : (unsigned short)(high << 4 | low);
    }
    return table;
}

// The extern declarations in the header give these constants external linkage.
constexpr kx_HexDigits kx_hexDigits = digitTable();
constexpr kx_HexPairs kx_hexPairs = pairTable();
