// alertfwd: registers this workstation as the notification receiver of a set of switches,
// then forwards every notification, byte for byte, to a monitoring host's UDP port.
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kx_RollcallClient.h"
#include "kx_TestClient.h"
#include "kx_net.h"
#include "discovery_notice.h"
#include "number.h"
#include "print_line.h"
#include "relay.h"

struct Numbers {
    unsigned lowTypes, highTypes;  // the mask words of the set-notify request
};

// Reads the monitoring port and the mask words before anything is sent; 0 if one is bad.
// The port is read again, as the same decimal number, where the destination is built.
static int readNumbers(char **argv, Numbers *numbers) {
    long long port, low, high;
    if (!parseNumber(argv[2], DECIMAL, 1, 65535, &port) ||
        !parseNumber(argv[3], DECIMAL_HEX_OR_OCTAL, 0, NUMBER_MAX_WORD, &low) ||
        !parseNumber(argv[4], DECIMAL_HEX_OR_OCTAL, 0, NUMBER_MAX_WORD, &high))
        return 0;
    numbers->lowTypes = (unsigned)low;
    numbers->highTypes = (unsigned)high;
    return 1;
}

static int forwardingSocket(const char *host, const char *port, struct sockaddr_in *to) {
    if (!kx_udpDestination(host, port, to)) {
        printf("couldn't get ip address for %s\n", host);
        exit(1);
    }
    int fd = kx_udpSendSocket();
    if (fd < 0) {
        perror("socket failed for notifyFd");
        exit(1);
    }
    return fd;
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    kx_RollcallClient rollcall;
    kx_TestClient client;
    Numbers numbers;
    if (argc < 5 || !readNumbers(argv, &numbers)) {
        printf("usage: %s <host> <port> <low_type_bits> <high_type_bits> [-v] [switch names]\n",
               argv[0]);
        return 1;
    }
    int verbose = argc > 5 && strcmp(argv[5], "-v") == 0;
    int firstName = verbose ? 6 : 5;
    int *discovered = 0;
    int numSwitches = argc - firstName;
    if (argc == 5) {
        rollcall.open();
        announceDiscovery();
        numSwitches = rollcall.findAddresses(&discovered);
        rollcall.close();
    }
    printf("%d kx switches\n", numSwitches);
    unsigned lowTypes = numbers.lowTypes, highTypes = numbers.highTypes;

    struct sockaddr_in to;
    int out = forwardingSocket(argv[1], argv[2], &to);
    printf("forwarding traps to %s:%s\n", argv[1], argv[2]);
    int port;
    const char *failedStep;
    int in = kx_openNotifySocket(&port, &failedStep);
    if (in == 0) {
        perror(failedStep);
        return 1;
    }
    char ourAddress[4];
    if (!kx_ownAddress(ourAddress)) {
        printf("couldn't get our ip address\n");
        return 1;
    }
    printf("using udp port %d\n", port);

    for (int k = 0; k < numSwitches; k++) {
        int opened = discovered != 0 ? client.open(discovered[k]) : client.open(argv[firstName + k]);
        if (!opened || !client.setNotify(ourAddress, port, (int)lowTypes, (int)highTypes))
            return 1;
    }
    if (lowTypes == 0 && highTypes == 0) {
        printf("just disabling notify.\n");
        return 0;
    }
    printf("listening for types 0x%x 0x%x\n", lowTypes, highTypes);
    relayNotifications(in, out, &to, verbose);
}
