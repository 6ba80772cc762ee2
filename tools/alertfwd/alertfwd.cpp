// alertfwd: registers this workstation as the notification receiver of a set of switches,
// then forwards every notification, byte for byte, to a monitoring host's UDP port.
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include "kx_RollcallClient.h"
#include "kx_TestClient.h"
#include "notification_socket.h"
#include "number.h"
#include "print_line.h"
#include "relay.h"
#include "rollcall_run.h"
#include "udp_destination.h"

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

// The switches to register with: the rollcall's, or the names on the command line.
struct Switches {
    int *discovered = 0;  // rollcall's addresses, owned by it; 0 when names are given
    char **names = 0;
    int count = 0;
};

// Opens client with switch k and asks it for the notifications; 0 when either fails.
static int registerWith(kx_TestClient &client, const Switches &switches, int k,
                        const NotificationSocket &in, const Numbers &numbers) {
    int opened = switches.discovered != 0 ? client.open(switches.discovered[k])
                                          : client.open(switches.names[k]);
    return opened && askForNotifications(client, in, numbers.lowTypes, numbers.highTypes);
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
    // -v only as the fifth word, on purpose; -v with no name after it registers with none.
    int verbose = argc > 5 && strcmp(argv[5], "-v") == 0;
    Switches switches;
    switches.names = argv + (verbose ? 6 : 5);
    switches.count = argc - (verbose ? 6 : 5);
    if (argc == 5)
        switches.count = discoverSwitches(rollcall, &switches.discovered, OPEN_UNCHECKED);
    printf("%d kx switches\n", switches.count);

    struct sockaddr_in to;
    int out = openUdpDestination(argv[1], argv[2], &to, "socket failed for notifyFd");
    if (out < 0)
        return 1;
    printf("forwarding traps to %s:%s\n", argv[1], argv[2]);
    NotificationSocket in;
    if (!setUpNotificationSocket(&in))
        return 1;
    for (int k = 0; k < switches.count; k++)
        if (!registerWith(client, switches, k, in, numbers))
            return 1;
    if (numbers.lowTypes == 0 && numbers.highTypes == 0) {
        printf("just disabling notify.\n");
        return 0;
    }
    printf("listening for types 0x%x 0x%x\n", numbers.lowTypes, numbers.highTypes);
    relayNotifications(in.fd, out, &to, verbose);
}
