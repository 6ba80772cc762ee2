// Flash loader client: the S3 image reader and the flash-loader exchange.
#include "kx_Flashburn.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kx_defines.h"
#include "kx_hex.h"
#include "kx_lines.h"
#include "kx_memory.h"
#include "kx_net.h"
#include "kx_settings.h"

#define KX_UNIT "kx_Flashburn"
#include "insist.h"

// A line of an image file holds at most 98 characters before its newline (fgets' cut with
// room for 100); a longer one arrives in pieces, and the piece after the first is no record.
#define LINE_ROOM 100

// Record layout: type at 0, byte count at 2, address at 4, data from 12, then the checksum.
// The byte count covers the 4 address bytes, the data and the checksum byte.
#define COUNT_AT 2
#define ADDRESS_AT 4
#define DATA_AT 12
#define COUNT_OVERHEAD 5

// Characters of an S3 record with n data bytes, up to the end of its checksum.
#define RECORD_LENGTH(n) (DATA_AT + 2 * (n) + 2)

kx_Flashburn::kx_Flashburn(int verbose) : verbose(verbose) {}

kx_Flashburn::~kx_Flashburn() {}

// ---- The S3 image file ------------------------------------------------------------------

// The characters of a line before its newline.
static int textLength(const char *line, int length) {
    return length > 0 && line[length - 1] == '\n' ? length - 1 : length;
}

static int isRecord(const char *line, int length, char type) {
    return length >= 2 && line[0] == 'S' && line[1] == type;
}

// The number of data bytes an S3 record of length characters claims, or -1 when its byte
// count is unreadable or too small to hold the address and the checksum.
static int claimedBytes(const char *line, int length) {
    unsigned count;
    if (COUNT_AT + 2 > length || !kx_hexField(line + COUNT_AT, 2, &count) ||
        count < COUNT_OVERHEAD)
        return -1;
    return (int)count - COUNT_OVERHEAD;
}

// Adds n to a byte count that stops at the largest int.
static int addCount(int total, int n) { return n > INT_MAX - total ? INT_MAX : total + n; }

// Counts the data bytes the records claim, and in *room those that their lines can hold:
// a record whose data or checksum runs past its line can never be read, so the block never
// needs room for it.
int kx_Flashburn::hex_size(FILE *fp, int *room) {
    int total = 0;
    *room = 0;
    rewind(fp);
    kx_LineReader lines(fp, LINE_ROOM);
    const char *line;
    int length;
    while (lines.next(&line, &length)) {
        if (isRecord(line, length, '9'))
            continue;
        length = textLength(line, length);
        int n = isRecord(line, length, '3') ? claimedBytes(line, length) : -1;
        if (n < 0)
            break;
        total = addCount(total, n);
        if (RECORD_LENGTH(n) <= length)
            *room = addCount(*room, n);
    }
    rewind(fp);
    return total;
}

// The sum of the four bytes of a record's load address.
static unsigned addressSum(unsigned address) {
    return (address >> 24) + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
}

#define UNREADABLE -1
#define CHECKSUM_FAILED -2

// Decodes an S3 record of length characters (its newline left out): the load address into
// *address and the data bytes into data, which has room for space bytes. Returns the
// number of data bytes; UNREADABLE when a field is not hexadecimal or runs past the line,
// or the data would not fit; CHECKSUM_FAILED when the checksum does not match the record.
static int decodeRecord(const char *line, int length, unsigned char *data, int space,
                        unsigned *address) {
    int n = claimedBytes(line, length);
    if (n < 0 || RECORD_LENGTH(n) > length || n > space)
        return UNREADABLE;
    unsigned sum = (unsigned)n + COUNT_OVERHEAD, checksum;
    if (!kx_hexField(line + ADDRESS_AT, 8, address) ||
        !kx_hexBytes(line + DATA_AT, n, data, &sum) ||
        !kx_hexField(line + DATA_AT + 2 * n, 2, &checksum))
        return UNREADABLE;
    // The checksum is the complement of the low byte of the sum of count, address and data.
    if (checksum != 0xFF - ((sum + addressSum(*address)) & 0xFF))
        return CHECKSUM_FAILED;
    return n;
}

// Reads the records into a new block of room bytes, straight where each belongs; the
// image is good when the file ends after exactly size bytes.
char *kx_Flashburn::hex_image(FILE *fp, int size, int room, unsigned *start) {
    char *block = (char *)malloc(room > 0 ? (size_t)room : 1);
    if (block == 0) {
        printFormat("couldn't malloc %d bytes", room);
        return 0;
    }
    kx_prefault(block, (size_t)room);
    kx_LineReader lines(fp, LINE_ROOM);
    const char *line;
    int length, lineNumber = 1, stored = 0, atEnd = 0;
    unsigned expected = 0;  // address of the next data byte; 0 until the first record
    for (;; lineNumber++) {
        if (!lines.next(&line, &length)) {
            atEnd = !ferror(fp);
            break;
        }
        if (isRecord(line, length, '9'))
            continue;
        unsigned address;
        int n = !isRecord(line, length, '3')
                    ? UNREADABLE
                    : decodeRecord(line, textLength(line, length),
                                   (unsigned char *)block + stored, room - stored, &address);
        if (n == CHECKSUM_FAILED) {
            printFormat("Checksum error on line:%d", lineNumber);
            free(block);
            return 0;
        }
        if (n < 0)
            break;
        if (expected == 0) {
            *start = address;
        } else if (address != expected) {
            printFormat("hex file not contiguous.");
            free(block);
            return 0;
        }
        stored += n;
        expected = address + (unsigned)n;
    }
    if (atEnd && stored == size)
        return block;
    printFormat("error on line %d", lineNumber);
    free(block);
    return 0;
}

int kx_Flashburn::getImage(const char *filename, char **image, unsigned *start) {
    insist(filename != 0 && image != 0 && start != 0 && validComponent());
    FILE *fp = fopen(filename, "r");
    if (fp == 0) {
        printFormat("couldn't open %s", filename);
        return 0;
    }
    int room;
    int size = hex_size(fp, &room);
    if (size == 0) {
        printFormat("error in  %s", filename);
        fclose(fp);
        return 0;
    }
    printFormat("size = %d", size);
    printFormat("reading image file");
    *image = hex_image(fp, size, room, start);
    if (*image == 0) {
        printFormat("error in  %s", filename);
        fclose(fp);
        return 0;
    }
    fclose(fp);
    printFormat("base is %x", *start);
    return size;
}

// ---- The flash-loader exchange ----------------------------------------------------------

int kx_Flashburn::hex_open(const char *hostname, int port) {
    return kx_loaderConnect(hostname, port);
}

int kx_Flashburn::epilogue(int fd, int timeoutMilliseconds, int answerAwaited) {
    return kx_printLoaderText(fd, terminal_buffer, timeoutMilliseconds, answerAwaited);
}

// Four raw octets as a dotted quad (text: room for 16).
static char *octetsText(char *text, const char *octets) {
    int address;
    memcpy(&address, octets, sizeof address);
    return kx_addressText(text, address);
}

int kx_Flashburn::sendFields(int fd, const char *key, int flag, const char *image, int size,
                             unsigned start, const char *ethernet, const char *ip,
                             const char *netmask, int extended_count, int *extended_values) {
    printFormat("writing KX_FLASH_STRING.");
    if (!kx_sendLoaderField(fd, key, kx_flashKey.length, "couldn't write KX_FLASH_STRING."))
        return 0;
    printFormat("writing flag %d", flag);
    if (!kx_sendLoaderInt(fd, flag, "couldn't write flag."))
        return 0;
    if (flag != 0) {
        char text[18];
        printFormat("writing ethernet address = %s", kx_ethernetText(text, ethernet));
        if (!kx_sendLoaderField(fd, ethernet, 6, "couldn't write ethernet address."))
            return 0;
        printFormat("writing ip address %s", octetsText(text, ip));
        if (!kx_sendLoaderField(fd, ip, 4, "couldn't write ip address"))
            return 0;
        printFormat("writing netmask %s", octetsText(text, netmask));
        if (!kx_sendLoaderField(fd, netmask, 4, "couldn't write netmask"))
            return 0;
    }
    if (flag == 2) {
        printFormat("writing extended count %d", extended_count);
        if (!kx_sendLoaderInt(fd, extended_count, "couldn't write extended count."))
            return 0;
        for (int i = 0; i < extended_count; i++) {
            printFormat("writing %#x", (unsigned)extended_values[i]);
            if (!kx_sendLoaderInt(fd, extended_values[i], "couldn't write it."))
                return 0;
        }
    }
    printFormat("writing base %x", start);
    if (!kx_sendLoaderInt(fd, (int)start, "couldn't write base."))
        return 0;
    printFormat("writing size");
    if (!kx_sendLoaderInt(fd, size, "couldn't write size."))
        return 0;
    printFormat("writing image...");
    fflush(stdout);
    return kx_sendLoaderField(fd, image, size, "couldn't write image.");
}

static int allZero(const char *bytes, int length) {
    for (int i = 0; i < length; i++)
        if (bytes[i] != 0)
            return 0;
    return 1;
}

int kx_Flashburn::program(const char *image, int size, unsigned start, const char *hostname,
                          int variable, const char *ethernet, const char *ip,
                          const char *netmask, int extended_count, int *extended_values) {
    insist(image != 0 && size > 0 && hostname != 0);
    insist(extended_count >= 0 && extended_count <= KX_MAX_EXTENDED_VALUES && validComponent());
    int flag = variable != 0 ? 0 : extended_count == 0 ? 1 : 2;
    if (flag != 0) {
        insist(ethernet != 0 && ip != 0 && netmask != 0 && validComponent());
        insist(flag == 1 || extended_values != 0);
        if (allZero(ethernet, 6)) {
            printFormat("empty ethernet address");
            return 0;
        }
    }
    const char *key;
    int timeoutMilliseconds = kx_loaderSettings(kx_flashKey, &key);
    if (timeoutMilliseconds == 0)
        return 0;
    int fd = hex_open(hostname, KX_FLASH_PORT);
    if (fd == 0) {
        printFormat("couldn't connect to %s:%d", hostname, KX_FLASH_PORT);
        return 0;
    }
    int sent = sendFields(fd, key, flag, image, size, start, ethernet, ip, netmask,
                          extended_count, extended_values);
    if (sent)
        printFormat("Done.");
    int answered = epilogue(fd, timeoutMilliseconds, sent);
    close(fd);
    return sent && answered;
}

int kx_Flashburn::program(const char *hostname, const char *filename, int variable,
                          const char *ethernet, const char *ip, const char *netmask,
                          int extended_count, int *extended_values) {
    insist(filename != 0 && hostname != 0);
    insist(extended_count >= 0 && extended_count <= KX_MAX_EXTENDED_VALUES && validComponent());
    char *image = 0;
    unsigned start = 0;
    int size = getImage(filename, &image, &start);
    if (size == 0)
        return 0;
    insist(image != 0);
    int result = program(image, size, start, hostname, variable, ethernet, ip, netmask,
                         extended_count, extended_values);
    free(image);
    return result;
}

// ---- Release text -----------------------------------------------------------------------

#define KX_RELEASE_TEXT_LENGTH 200

int kx_Flashburn::getVersionString(char *image, int size, char *versionString) {
    insist(image != 0 && size >= 1 && versionString != 0 && validComponent());
    image[size - 1] = 0;
    if (size >= 2)
        image[size - 2] = 0;
    for (char *s = image; s < image + size; s += strlen(s) + 1) {
        char *match = strstr(s, "release");
        if (match != 0) {
            strncpy(versionString, match, KX_RELEASE_TEXT_LENGTH);
            return 1;
        }
    }
    return 0;
}
