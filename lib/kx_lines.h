// Lines of a text file read in large blocks, cut exactly as fgets cuts them with room for
// a given number of characters: a line longer than room - 1 characters (its newline
// included) arrives in pieces, and each piece counts as a line of its own. For readers
// that take every line of a large file (the S3 image reader): one read call per block
// instead of a locked stream call per line.
#ifndef KX_LINES_H
#define KX_LINES_H

#include <stdio.h>

#define KX_LINES_BLOCK_SIZE 65536

class kx_LineReader {
public:
    // Reads fp from where it stands; room is what fgets would be given (2 to 4096).
    kx_LineReader(FILE *fp, int room);

    // The next line: *text points to its length characters, the newline included when it
    // has one; it is not NUL-terminated and stays valid until the next call. 0 at the end
    // of the file, or once a read has failed (ferror tells which).
    int next(const char **text, int *length);

private:
    void fill();

    FILE *fp;
    int longest;  // characters of the longest line handed out: room - 1
    int at, end;  // the bytes read and not yet handed out: block[at] to block[end - 1]
    int ended;    // the file has no more bytes to give (its end, or a failed read)
    char block[KX_LINES_BLOCK_SIZE];
};

#endif
