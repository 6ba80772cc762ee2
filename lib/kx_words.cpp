// The word scanner and the rendering of words as lines; see kx_words.h. Each has a plain
// byte-by-byte step, which is the rule, and a 16-byte step for the common blocks that
// gives the same result.
#include "kx_words.h"

#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// ---- Splitting a reply into words -------------------------------------------------------

// White space as the C locale knows it; bytes 0x80 and above never are.
static int isWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks the byte at p when it is white space, or the tag that it starts; returns where
// the scan goes on. Bytes from p on are still as received, so the search for ">" stops at
// a NUL of the reply itself. *unclosedUntil: a "<" before it has no ">" ahead of the next
// NUL (one such search failed already), so it is not searched again and the scan stays
// linear.
static char *splitAt(char *p, char **unclosedUntil) {
    if (isWhite((unsigned char)*p)) {
        *p = 0;
        return p + 1;
    }
    if (*p == '<' && p >= *unclosedUntil) {
        char *close = strchr(p, '>');  // stops at the next NUL
        if (close != 0) {
            memset(p, 0, (size_t)(close - p + 1));
            return close + 1;
        }
        *unclosedUntil = p + strlen(p);
    }
    return p + 1;
}

#ifdef __SSE2__
// Blanks the white space among the 16 bytes at p that come before the first "<"; returns
// how many bytes it dealt with: 16 when there is no "<", else the offset of the first.
static size_t splitBlock(char *p) {
    __m128i bytes = _mm_loadu_si128((const __m128i *)p);
    __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));  // tab .. return: 0 .. 4
    __m128i white = _mm_or_si128(
        _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab),
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
    unsigned tags = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
    if (tags == 0) {
        _mm_storeu_si128((__m128i *)p, _mm_andnot_si128(white, bytes));
        return 16;
    }
    size_t before = (size_t)__builtin_ctz(tags);
    unsigned whiteBefore = (unsigned)_mm_movemask_epi8(white) & ((1u << before) - 1);
    for (; whiteBefore != 0; whiteBefore &= whiteBefore - 1)
        p[__builtin_ctz(whiteBefore)] = 0;
    return before;
}
#endif

void kx_splitWords(char *text, size_t length) {
    char *end = text + length;
    char *unclosedUntil = text;
    for (char *p = text; p < end;) {
#ifdef __SSE2__
        if (end - p >= 16) {
            size_t done = splitBlock(p);
            p += done;
            if (done > 0)
                continue;
        }
#endif
        p = splitAt(p, &unclosedUntil);
    }
}

// ---- Words as lines ---------------------------------------------------------------------

// Appends one byte of the words: a word's bytes are kept, the first NUL after a word
// becomes its newline, other NULs are dropped. *inWord: the byte before belongs to a word.
static void lineByte(char c, char **out, int *inWord) {
    if (c != 0)
        *(*out)++ = c;
    else if (*inWord)
        *(*out)++ = '\n';
    *inWord = c != 0;
}

#ifdef __SSE2__
// The 16 bytes at in, as lineByte would append them one by one, when they are a common
// block: no NUL follows another (every NUL becomes a newline), or all are NULs. Returns 0,
// appending nothing, for any other block.
static int linesBlock(const char *in, char **out, int *inWord) {
    __m128i bytes = _mm_loadu_si128((const __m128i *)in);
    __m128i nul = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
    unsigned nuls = (unsigned)_mm_movemask_epi8(nul);
    unsigned afterNul = (nuls << 1) | (*inWord ? 0u : 1u);
    if ((nuls & afterNul) == 0) {
        // *out is never ahead of in, so the store overwrites only bytes already loaded.
        __m128i newlines = _mm_and_si128(nul, _mm_set1_epi8('\n'));
        _mm_storeu_si128((__m128i *)*out, _mm_or_si128(bytes, newlines));
        *out += 16;
        *inWord = (nuls & 0x8000) == 0;
        return 1;
    }
    if (nuls == 0xffff) {
        lineByte(0, out, inWord);
        return 1;
    }
    return 0;
}
#endif

size_t kx_wordsToLines(char *text, size_t length) {
    const char *in = text, *end = text + length;
    char *out = text;
    int inWord = 0;
    while (in < end) {
        size_t block = end - in < 16 ? (size_t)(end - in) : 16;
#ifdef __SSE2__
        if (block == 16 && linesBlock(in, &out, &inWord)) {
            in += 16;
            continue;
        }
#endif
        for (size_t i = 0; i < block; i++)
            lineByte(in[i], &out, &inWord);
        in += block;
    }
    lineByte(0, &out, &inWord);  // the newline of a last word
    *out = 0;
    return (size_t)(out - text);
}
