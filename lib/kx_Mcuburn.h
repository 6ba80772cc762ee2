// Client of a switch's microcontroller loader (TCP 4003): reads an S19 firmware file into
// the 64 KiB address space of a card's 68HC908GP32, checks it against the part's flash
// map, delivers it through one of the switch's serial ports and prints the switch's
// progress text. Also reads the version text that a firmware file carries.
#ifndef KX_MCUBURN_H
#define KX_MCUBURN_H

#include <stdio.h>

#include "kx_Component.h"

// The microcontroller's address space, and the image sent for it.
#define KX_MCU_IMAGE_SIZE 65536
// Serial ports a card microcontroller may sit behind: 0 to KX_MCU_MAX_PORT.
#define KX_MCU_MAX_PORT 63
// Room a caller gives getFirmwareVersion: the version text and its NUL. A longer text
// is refused; the firmware helpers of kx_TestClient take texts of this size.
#define KX_FIRMWARE_VERSION_SIZE 255

class kx_Mcuburn : public kx_Component {
public:
    explicit kx_Mcuburn(int verbose);  // verbose: report reading and checking steps
    virtual ~kx_Mcuburn();

    // Programs the microcontroller behind serial port (0 to 63) of the switch hostname with
    // the S19 file filename. 1 when the whole image was sent and the switch answered before
    // it closed the connection; 0 when the file could not be read or checked or holds no
    // data byte ("no data in %s", before connecting), no connection was made, a write
    // failed, or the switch fell silent or closed without a word.
    int program(const char *hostname, const char *filename, int port);

    // Copies the firmware version text of an S19 file ("Type: ..." up to the end of the
    // time line) into firmwareVersion (KX_FIRMWARE_VERSION_SIZE bytes). 1 after the file was
    // read and checked, also when it holds no version text (the buffer is then untouched);
    // 0 on failure.
    int getFirmwareVersion(const char *filename, char *firmwareVersion);

private:
    int read_s19(FILE *f, unsigned char *buf);
    int check_buf(unsigned char *buf);
    int readImage(const char *filename, int announce);
    int port_connect(const char *hostname, int port);
    int epilogue(int fd, int timeoutMilliseconds, int answerAwaited);
    int sendImage(int fd, const char *key, int port);

    // Byte a is the content of address a; the upper half only catches data of records
    // that run past 0xFFFF and is never read.
    unsigned char image[2 * KX_MCU_IMAGE_SIZE];
    int verbose;
    int holdsData;  // whether an S1 record of the file read last held a data byte
};

#endif
