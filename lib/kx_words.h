// The word stream of a web reply, made and rendered in place: the scanner that turns a
// reply into words separated by NUL bytes, and the rendering of such words as lines of
// text. Both take large replies at memory speed (16 bytes at a step where the processor
// has SSE2). The web client (kx_WebClient) hands the words out.
#ifndef KX_WORDS_H
#define KX_WORDS_H

#include <stddef.h>

// Turns text[0, length) into words in place: every white-space byte (space, tab, line
// feed, vertical tab, form feed, carriage return) and every tag, from a "<" through the
// first ">" after it, becomes NUL bytes. A "<" without a ">" before the next NUL byte
// stays part of its word. text[length] must be a NUL byte.
void kx_splitWords(char *text, size_t length);

// Rewrites the words of text[0, length) (runs of bytes other than NUL) in place as lines:
// each word followed by a newline, the NULs around them dropped. Returns the length of the
// lines, which are followed by a NUL byte. text[length] and text[length + 1] must be NUL
// bytes: the last newline and the final NUL may take their place.
size_t kx_wordsToLines(char *text, size_t length);

#endif
