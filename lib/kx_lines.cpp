// Block-wise line reading with fgets' cuts; see kx_lines.h.
#include "kx_lines.h"

#include <string.h>

kx_LineReader::kx_LineReader(FILE *fp, int room)
    : fp(fp), longest(room - 1), at(0), end(0), ended(0) {}

int kx_LineReader::next(const char **text, int *length) {
    for (;;) {
        int available = end - at;
        int window = available < longest ? available : longest;
        const char *start = block + at;
        const char *newline = (const char *)memchr(start, '\n', (size_t)window);
        // A line ends at its newline, when it has filled the room, or at the file's end.
        if (newline != 0 || window == longest || (ended && window > 0)) {
            *text = start;
            *length = newline != 0 ? (int)(newline - start) + 1 : window;
            at += *length;
            return 1;
        }
        if (ended)
            return 0;
        fill();
    }
}

// Moves the unread rest to the front of the block and reads as much as fits after it.
void kx_LineReader::fill() {
    int rest = end - at;
    memmove(block, block + at, (size_t)rest);
    at = 0;
    size_t wanted = sizeof block - (size_t)rest;
    size_t got = fread(block + rest, 1, wanted, fp);
    end = rest + (int)got;
    if (got < wanted)  // fread stops short only at the end of the file or on an error
        ended = 1;
}
