// Switch address file: reading and atomically replacing a list of dotted quads.
#include "kx_SwitchFile.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kx_net.h"

#define KX_UNIT "kx_SwitchFile"
#include "insist.h"

// Lines are read in pieces of at most 259 characters, each judged on its own.
#define LINE_ROOM 260

kx_SwitchFile::kx_SwitchFile() : addresses(0), numAddresses(0) {}

kx_SwitchFile::~kx_SwitchFile() { free(addresses); }

// An address line begins with four integers separated by dots; each gives its low 8 bits
// as one octet, first octet first in memory.
static int parseAddress(const char *line, int *address) {
    int octets[4];
    if (sscanf(line, "%d.%d.%d.%d", &octets[0], &octets[1], &octets[2], &octets[3]) != 4)
        return 0;
    unsigned char bytes[4];
    for (int i = 0; i < 4; i++)
        bytes[i] = (unsigned char)octets[i];
    memcpy(address, bytes, sizeof bytes);
    return 1;
}

int kx_SwitchFile::read(const char *filename, int *addresses, int capacity) {
    insist(validComponent() && filename != 0);
    numAddresses = 0;
    FILE *fp = fopen(filename, "r");
    if (fp == 0) {
        printFormat("couldn't open %s", filename);
        return 0;
    }
    char line[LINE_ROOM];
    int address;
    while (fgets(line, sizeof line, fp) != 0) {
        if (!parseAddress(line, &address))
            continue;
        if (addresses != 0 && numAddresses < capacity)
            addresses[numAddresses] = address;
        numAddresses++;
    }
    fclose(fp);
    return numAddresses;
}

int kx_SwitchFile::fromFile(const char *filename, int **result) {
    insist(validComponent() && filename != 0 && result != 0);
    free(addresses);
    addresses = 0;
    int count = read(filename, 0, 0);
    insist(count > 0);
    addresses = (int *)malloc((size_t)count * sizeof(int));
    insist(addresses != 0);
    *result = addresses;
    int stored = read(filename, addresses, count);
    // The file may have changed between the passes: hand out only what the array holds.
    return stored < count ? stored : count;
}

// Permissions for a new list: those of the file it replaces, else the usual ones for a
// new file under the process's umask.
static mode_t newFileMode(const char *filename) {
    struct stat existing;
    if (stat(filename, &existing) == 0)
        return existing.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes the list into the open file; 1 when every byte reached the disk.
static int writeList(FILE *fp, int numAddresses, const int *addresses) {
    char text[KX_ADDRESS_TEXT_SIZE];
    for (int i = 0; i < numAddresses; i++)
        fprintf(fp, "%s\n", kx_addressText(text, addresses[i]));
    return fflush(fp) == 0 && fsync(fileno(fp)) == 0 && !ferror(fp);
}

int kx_SwitchFile::write(const char *filename, int numAddresses, int *addresses) {
    insist(validComponent() && filename != 0 && numAddresses != 0 && addresses != 0);
    char temporary[PATH_MAX];
    insist(snprintf(temporary, sizeof temporary, "%s.XXXXXX", filename) < (int)sizeof temporary);
    int fd = mkstemp(temporary);
    insist(fd >= 0);
    fchmod(fd, newFileMode(filename));
    FILE *fp = fdopen(fd, "w+");
    if (fp == 0) {
        close(fd);
        unlink(temporary);
        insist_report();
        return 0;
    }
    int written = writeList(fp, numAddresses, addresses);
    if (fclose(fp) != 0 || !written || rename(temporary, filename) != 0) {
        unlink(temporary);
        insist_report();
        return 0;
    }
    return 1;
}

int kx_SwitchFile::toFile(const char *filename, int numAddresses, int *addresses) {
    return write(filename, numAddresses, addresses);
}
