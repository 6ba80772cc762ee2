// Microcontroller loader client: the S19 reader, the 68HC908GP32 flash-map check, the
// loader exchange and the firmware version text of a file.
#include "kx_Mcuburn.h"

#include <string.h>
#include <unistd.h>

#include "kx_defines.h"
#include "kx_hex.h"
#include "kx_loader.h"
#include "kx_settings.h"

#define KX_UNIT "kx_Mcuburn"
#include "insist.h"

// One chunk of a switch's progress text; shared by every loader object.
static char terminal_buffer[KX_LOADER_TEXT_SIZE];

kx_Mcuburn::kx_Mcuburn(int verbose) : verbose(verbose), holdsData(0) {}

kx_Mcuburn::~kx_Mcuburn() {}

// ---- The S19 file -----------------------------------------------------------------------

// A line is read with room for 255 characters; a longer one arrives in pieces.
#define S19_LINE_ROOM 256

// Reads one hexadecimal field of width digits at position of a line whose text (before its
// newline) has length characters. 1 when the whole field lies within the text and is all
// digits.
static int scanHex(const char *line, int length, int position, int width, unsigned *value) {
    return position + width <= length && kx_hexField(line + position, width, value);
}

// Parses one S1 line into buf. Returns its number of data bytes when it is whole and its
// checksum holds; otherwise reports why (with lineNumber) and returns -1.
static int readS1(const char *line, int lineNumber, unsigned char *buf) {
    int length = (int)strcspn(line, "\n");
    unsigned count, address, byte, checksum;
    if (!scanHex(line, length, 2, 2, &count)) {
        kx_Component::printFormat("premature end of file at length field line %d", lineNumber);
        return -1;
    }
    if (!scanHex(line, length, 4, 4, &address)) {
        kx_Component::printFormat("premature end of file at address, line %d", lineNumber);
        return -1;
    }
    unsigned sum = count + (address & 0xFF) + (address >> 8);
    int dataBytes = count < 3 ? 0 : (int)count - 3;
    for (int i = 0; i < dataBytes; i++) {
        if (!scanHex(line, length, 8 + 2 * i, 2, &byte)) {
            kx_Component::printFormat("premature end of file at data, line %d", lineNumber);
            return -1;
        }
        buf[address + i] = (unsigned char)byte;
        sum += byte;
    }
    if (!scanHex(line, length, 8 + 2 * dataBytes, 2, &checksum)) {
        kx_Component::printFormat("premature end of file at checksum, line %d", lineNumber);
        return -1;
    }
    if (checksum != 255 - (sum % 256)) {
        kx_Component::printFormat("Checksum error on line:%d", lineNumber);
        return -1;
    }
    return dataBytes;
}

static int startsWith(const char *line, const char *type) { return strncmp(line, type, 2) == 0; }

int kx_Mcuburn::read_s19(FILE *f, unsigned char *buf) {
    insist(f != 0 && buf != 0 && validComponent());
    memset(buf, 0xFF, KX_MCU_IMAGE_SIZE);
    holdsData = 0;
    if (verbose)
        printFormat("reading s-record file.");
    char line[S19_LINE_ROOM];
    for (int lineNumber = 0;;) {
        if (fgets(line, sizeof line, f) == 0) {
            printFormat("premature end of file at line %d", lineNumber);
            return 0;
        }
        lineNumber++;
        if (startsWith(line, "S0"))
            continue;
        if (startsWith(line, "S1")) {
            int dataBytes = readS1(line, lineNumber, buf);
            if (dataBytes < 0)
                return 0;
            holdsData |= dataBytes > 0;
        }
        if (startsWith(line, "S9")) {
            if (verbose)
                printFormat("complete.");
            return 1;
        }
        if (feof(f)) {
            printFormat("Missing S9 termination record, line %d", lineNumber);
            return 0;
        }
    }
}

// Address ranges where the 68HC908GP32 has no flash: the image must hold 0xFF there.
static const struct {
    int first, last;
} noFlash[] = {{0x0000, 0x7FFF}, {0xFE00, 0xFF7D}, {0xFF7F, 0xFFDB}};

int kx_Mcuburn::check_buf(unsigned char *buf) {
    insist(buf != 0 && validComponent());
    if (verbose)
        printFormat("checking address ranges");
    for (const auto &range : noFlash) {
        for (int address = range.first; address <= range.last; address++) {
            if (buf[address] != 0xFF) {
                printFormat("Error, S19 file has data at address %04x.", address);
                printFormat("A 68HC908GP32 doesn't have flash at this location");
                return 0;
            }
        }
    }
    if (verbose)
        printFormat("complete.");
    return 1;
}

// Reads and checks filename into image; "reading image file." is announced when the file
// is open. 1, or 0 after reporting the failure.
int kx_Mcuburn::readImage(const char *filename, int announce) {
    memset(image, 0, KX_MCU_IMAGE_SIZE);
    FILE *f = fopen(filename, "r");
    if (f == 0) {
        printFormat("couldn't open %s", filename);
        return 0;
    }
    if (announce)
        printFormat("reading image file.");
    int read = read_s19(f, image);
    fclose(f);
    if (!read || !check_buf(image)) {
        printFormat("error in %s", filename);
        return 0;
    }
    return 1;
}

// ---- The loader exchange ----------------------------------------------------------------

int kx_Mcuburn::port_connect(const char *hostname, int port) {
    insist(validComponent() && hostname != 0 && port >= 1);
    return kx_loaderConnect(hostname, port);
}

int kx_Mcuburn::epilogue(int fd, int timeoutMilliseconds, int answerAwaited) {
    return kx_printLoaderText(fd, terminal_buffer, timeoutMilliseconds, answerAwaited);
}

int kx_Mcuburn::sendImage(int fd, const char *key, int port) {
    printFormat("writing FLASH STRING");
    if (!kx_sendLoaderField(fd, key, kx_mcuKey.length, "couldn't write FLASH_STRING."))
        return 0;
    printFormat("writing flag %d", 0);
    if (!kx_sendLoaderInt(fd, 0, "couldn't write flag."))
        return 0;
    printFormat("writing port %x", port);
    if (!kx_sendLoaderInt(fd, port, "couldn't write port."))
        return 0;
    printFormat("writing size");
    if (!kx_sendLoaderInt(fd, KX_MCU_IMAGE_SIZE, "couldn't write size."))
        return 0;
    printFormat("writing image");
    fflush(stdout);
    if (!kx_sendLoaderField(fd, image, KX_MCU_IMAGE_SIZE, "couldn't write image."))
        return 0;
    printFormat("done.");
    return 1;
}

int kx_Mcuburn::program(const char *hostname, const char *filename, int port) {
    insist(validComponent() && hostname != 0 && filename != 0 && (unsigned)port <= KX_MCU_MAX_PORT);
    if (!readImage(filename, 1))
        return 0;
    if (!holdsData) {  // it would program an erased card
        printFormat("no data in %s", filename);
        return 0;
    }
    const char *key;
    int timeoutMilliseconds = kx_loaderSettings(kx_mcuKey, &key);
    if (timeoutMilliseconds == 0)
        return 0;
    int fd = port_connect(hostname, KX_MCU_PORT);
    if (fd == 0) {
        printFormat("couldn't connect to %s:%d.", hostname, KX_MCU_PORT);
        return 0;
    }
    int sent = sendImage(fd, key, port);
    int answered = epilogue(fd, timeoutMilliseconds, sent);
    close(fd);
    return sent && answered;
}

// ---- Firmware version text --------------------------------------------------------------

// Copies the version text whose "Type: " marker lies at markerAt: the marker's string and
// the three strings after it, joined by newlines.
static int copyVersion(unsigned char *image, int markerAt, char *firmwareVersion,
                       const char *filename) {
    int end = markerAt;
    for (int joined = 0; end < KX_MCU_IMAGE_SIZE && joined < 3; end++) {
        if (image[end] == 0) {
            image[end] = '\n';
            joined++;
        }
    }
    while (end < KX_MCU_IMAGE_SIZE && image[end] != 0)
        end++;
    int length = end - markerAt;
    if (length >= KX_FIRMWARE_VERSION_SIZE) {
        kx_Component::printFormat("firmware version in %s is longer than %d characters",
                                  filename, KX_FIRMWARE_VERSION_SIZE - 1);
        return 0;
    }
    memcpy(firmwareVersion, image + markerAt, (size_t)length);
    firmwareVersion[length] = 0;
    return 1;
}

int kx_Mcuburn::getFirmwareVersion(const char *filename, char *firmwareVersion) {
    insist(validComponent() && filename != 0 && firmwareVersion != 0);
    if (!readImage(filename, 0))
        return 0;
    static const char marker[] = "Type: ";
    for (int at = 0; at < KX_MCU_IMAGE_SIZE;) {
        int end = at;
        while (end < KX_MCU_IMAGE_SIZE && image[end] != 0)
            end++;
        const void *found = memmem(image + at, (size_t)(end - at), marker, sizeof marker - 1);
        if (found != 0)
            return copyVersion(image, (int)((const unsigned char *)found - image),
                               firmwareVersion, filename);
        at = end + 1;
    }
    return 1;
}
