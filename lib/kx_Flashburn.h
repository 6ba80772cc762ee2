// Client of a switch's flash loader (TCP 4001): reads a flash image from an S-record file
// of S3 data records and delivers it, optionally with a new identity (Ethernet address, IP
// address, netmask) and extended values, then prints the switch's closing text. Every
// step is announced on the line printer.
#ifndef KX_FLASHBURN_H
#define KX_FLASHBURN_H

#include <stdio.h>

#include "kx_Component.h"
#include "kx_loader.h"

#define KX_MAX_EXTENDED_VALUES 57

class kx_Flashburn : public kx_Component {
public:
    explicit kx_Flashburn(int verbose);
    virtual ~kx_Flashburn();

    // Reads filename with getImage and delivers it with the image form below.
    int program(const char *hostname, const char *filename, int variable, const char *ethernet,
                const char *ip, const char *netmask, int extended_count, int *extended_values);

    // One flash-loader exchange. variable non-zero sends no identity (flag 0); otherwise
    // ethernet (6 bytes), ip and netmask (4 bytes each, raw octets) follow with flag 1, and
    // with flag 2 also the extended_count (0 to 57) extended_values. 1 when every byte was
    // handed to the connection and the switch answered before it closed it; 0 on any
    // failure, a switch that closes without a word included.
    int program(const char *image, int size, unsigned start, const char *hostname, int variable,
                const char *ethernet, const char *ip, const char *netmask, int extended_count,
                int *extended_values);

    // Reads an S-record file into a new block that the caller frees; stores the block and
    // the load address of its first byte. Returns the size in bytes, 0 on failure.
    int getImage(const char *filename, char **image, unsigned *start);

    // Finds the first NUL-terminated string of the image that contains "release" and
    // copies it from that word on, at most 200 characters (room for 200 in versionString).
    // Sets the image's last two bytes to NUL. 1 when found, else 0.
    int getVersionString(char *image, int size, char *versionString);

private:
    int hex_size(FILE *fp, int *room);
    char *hex_image(FILE *fp, int size, int room, unsigned *start);
    int hex_open(const char *hostname, int port);
    int epilogue(int fd, int timeoutMilliseconds, int answerAwaited);
    int sendFields(int fd, const char *key, int flag, const char *image, int size,
                   unsigned start, const char *ethernet, const char *ip, const char *netmask,
                   int extended_count, int *extended_values);

    char terminal_buffer[KX_LOADER_TEXT_SIZE];
    [[maybe_unused]] int verbose;  // stored; every step is announced regardless
};

#endif
