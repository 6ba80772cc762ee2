// flashburn: programs a switch's flash with the image of an S-record file, optionally
// giving it a new Ethernet address, IP address, netmask and extended values.
// Exit status: 0 when the image was delivered and the switch answered, 1 on a refused
// command line or any failure.
#include <signal.h>
#include <stdio.h>

#include "ethernet_argument.h"
#include "kx_Flashburn.h"
#include "number.h"
#include "print_line.h"

static const char *usage =
    "flashburn <host> <filename> [ethernet-address ip-address netmask [hex words...]]";

static int extended[KX_MAX_EXTENDED_VALUES];


static int refuse(const char *format, const char *argument) {
    printf(format, argument);
    printf("usage: %s \n", usage);
    return 0;
}

// Reads four decimal fields 0 to 255 separated by dots into four octets.
static int parseQuad(const char *text, char octets[4]) {
    int f[4];
    if (sscanf(text, "%d.%d.%d.%d", &f[0], &f[1], &f[2], &f[3]) != 4)
        return 0;
    for (int i = 0; i < 4; i++) {
        if (f[i] < 0 || f[i] > 255)
            return 0;
        octets[i] = (char)f[i];
    }
    return 1;
}

// Converts the extended values, each a 32-bit word in the "%i" notation (decimal, 0x
// hexadecimal or 0 octal, optionally signed); 0 after printing why not.
static int get_extended(int count, char **values, int *num_extended) {
    if (count > KX_MAX_EXTENDED_VALUES) {
        printf("too many extended values\n");
        printf("usage: %s\n", usage);
        return 0;
    }
    for (int i = 0; i < count; i++) {
        long long value;
        if (!parseNumber(values[i], DECIMAL_HEX_OR_OCTAL, NUMBER_MIN_WORD, NUMBER_MAX_WORD,
                         &value)) {
            printf("couldn't convert %s into a hex number\n", values[i]);
            printf("usage: %s\n", usage);
            return 0;
        }
        extended[i] = (int)value;
    }
    *num_extended = count;
    return 1;
}

// Reads the new identity and extended values; 0 after printing why not.
static int parseIdentity(int argc, char **argv, char ethernet[6], char ip[4], char netmask[4],
                         int *num_extended) {
    if (!parseEthernetArgument(argv[3], ethernet))
        return refuse("%s bad ethernet address\n", argv[3]);
    if (!parseQuad(argv[4], ip))
        return refuse("%s is not a good ip address\n", argv[4]);
    if (!parseQuad(argv[5], netmask))
        return refuse("%s is not a good netmask\n", argv[5]);
    return get_extended(argc - 6, argv + 6, num_extended);
}

int main(int argc, char **argv) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe, 0);
    kx_Component::initialize(printLine);
    int variable = 1, num_extended = 0;
    char ethernet[6] = {0}, ip[4] = {0}, netmask[4] = {0};
    // Host and file, then either nothing more or the whole identity: an identity begun but
    // not finished is refused rather than left out.
    if (argc < 3 || argc == 4 || argc == 5) {
        printf("usage: %s \n", usage);
        return 1;
    }
    if (argc >= 6) {
        variable = 0;
        if (!parseIdentity(argc, argv, ethernet, ip, netmask, &num_extended))
            return 1;
    }
    kx_Flashburn flashburn(1);
    int delivered = flashburn.program(argv[1], argv[2], variable, ethernet, ip, netmask,
                                      num_extended, extended);
    return delivered ? 0 : 1;
}
