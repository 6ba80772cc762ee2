// Flash loader client: the S3 image reader and the flash-loader exchange.
#include "kx_Flashburn.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kx_defines.h"
#include "kx_hex.h"
#include "kx_net.h"
#include "kx_settings.h"

#define KX_UNIT "kx_Flashburn"
#include "insist.h"

// A line of an image file holds at most 98 characters before its newline; a longer one
// arrives in pieces, and the piece after the first is no record.
#define LINE_ROOM 100

// Record layout: type at 0, byte count at 2, address at 4, data from 12, then the checksum.
// The byte count covers the 4 address bytes, the data and the checksum byte.
#define COUNT_AT 2
#define ADDRESS_AT 4
#define DATA_AT 12
#define COUNT_OVERHEAD 5

kx_Flashburn::kx_Flashburn(int verbose) : verbose(verbose) {}

kx_Flashburn::~kx_Flashburn() {}

// ---- The S3 image file ------------------------------------------------------------------

static int isRecord(const char *line, char type) { return line[0] == 'S' && line[1] == type; }

// Reads digits hexadecimal digits at position of a line of length characters; 0 when
// they do not all lie within the line or one is not hexadecimal.
static int hexField(const char *line, int length, int position, int digits, unsigned *value) {
    return position + digits <= length && kx_hexField(line + position, digits, value);
}

static int lineLength(const char *line) { return (int)strcspn(line, "\n"); }

// The number of data bytes an S3 record claims, or -1 when its byte count is unreadable
// or too small to hold the address and the checksum.
static int dataCount(const char *line) {
    unsigned count;
    if (!hexField(line, lineLength(line), COUNT_AT, 2, &count) || count < COUNT_OVERHEAD)
        return -1;
    return (int)count - COUNT_OVERHEAD;
}

// Adds n to a byte count that stops at the largest int.
static int addCount(int total, int n) { return n > INT_MAX - total ? INT_MAX : total + n; }

// Counts the data bytes the records claim, and in *room those that their lines can hold:
// a record whose data or checksum runs past its line can never be read, so the block never
// needs room for it.
int kx_Flashburn::hex_size(FILE *fp, int *room) {
    char line[LINE_ROOM];
    int total = 0;
    *room = 0;
    rewind(fp);
    while (fgets(line, sizeof line, fp) != 0) {
        if (isRecord(line, '9'))
            continue;
        int n = isRecord(line, '3') ? dataCount(line) : -1;
        if (n < 0)
            break;
        total = addCount(total, n);
        if (DATA_AT + 2 * n + 2 <= lineLength(line))
            *room = addCount(*room, n);
    }
    rewind(fp);
    return total;
}

// The complement of the low byte of the sum of the bytes that a record's checksum covers.
static unsigned checksumOf(unsigned count, unsigned address, const unsigned char *data, int n) {
    unsigned sum = count + (address >> 24) + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) +
                   (address & 0xFF);
    for (int i = 0; i < n; i++)
        sum += data[i];
    return 0xFF - (sum & 0xFF);
}

#define UNREADABLE -1
#define CHECKSUM_FAILED -2

// Decodes the address and the data bytes of an S3 record into data (room for 255 bytes).
// Returns the number of data bytes; UNREADABLE when a field is not hexadecimal or runs past
// the end of the line; CHECKSUM_FAILED when the record's checksum does not match it.
static int decodeRecord(const char *line, unsigned *address, unsigned char *data) {
    int length = lineLength(line);
    int n = dataCount(line);
    unsigned checksum;
    if (n < 0 || !hexField(line, length, ADDRESS_AT, 8, address))
        return UNREADABLE;
    for (int i = 0; i < n; i++) {
        unsigned byte;
        if (!hexField(line, length, DATA_AT + 2 * i, 2, &byte))
            return UNREADABLE;
        data[i] = (unsigned char)byte;
    }
    if (!hexField(line, length, DATA_AT + 2 * n, 2, &checksum))
        return UNREADABLE;
    if (checksum != checksumOf((unsigned)n + COUNT_OVERHEAD, *address, data, n))
        return CHECKSUM_FAILED;
    return n;
}

char *kx_Flashburn::hex_image(FILE *fp, int size, int room, unsigned *start) {
    char *block = (char *)malloc(room > 0 ? (size_t)room : 1);
    if (block == 0) {
        printFormat("couldn't malloc %d bytes", room);
        return 0;
    }
    char line[LINE_ROOM];
    unsigned char data[256];
    int lineNumber = 1, stored = 0, atEnd = 0;
    unsigned expected = 0;  // address of the next data byte; 0 until the first record
    for (;; lineNumber++) {
        if (fgets(line, sizeof line, fp) == 0) {
            atEnd = !ferror(fp);
            break;
        }
        if (isRecord(line, '9'))
            continue;
        unsigned address;
        int n = isRecord(line, '3') ? decodeRecord(line, &address, data) : UNREADABLE;
        if (n == CHECKSUM_FAILED) {
            printFormat("Checksum error on line:%d", lineNumber);
            free(block);
            return 0;
        }
        if (n < 0 || n > room - stored)
            break;
        if (expected == 0) {
            *start = address;
        } else if (address != expected) {
            printFormat("hex file not contiguous.");
            free(block);
            return 0;
        }
        memcpy(block + stored, data, (size_t)n);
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
