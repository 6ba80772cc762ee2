// hwaddrs: prints the Ethernet address of each named switch, or of every discovered one.
#include <stdio.h>

#include "kx_RollcallClient.h"
#include "kx_TestClient.h"
#include "kx_net.h"
#include "discovery_notice.h"
#include "print_line.h"


// Reads and prints one switch's line; 0 when it cannot be opened or read.
static int printSwitch(kx_TestClient &client, int address) {
    char ethernet[6];
    // The || keeps the order: the address is asked for only once the switch is open, and a failure
    // of either leaves nothing printed here.
    if (!client.open(address) || !client.getEthernetAddress(ethernet))
        return 0;
    // Sized for the longest texts with their terminators: 15 characters for a dotted quad, 17 for
    // six hexadecimal pairs with separators.
    char addressText[16], ethernetText[18];
    printf("%s %s\n", kx_addressText(addressText, address), kx_ethernetText(ethernetText, ethernet));
    return 1;
}

// Returns the exit status. The first switch that fails ends the listing with 1; a rollcall that
// finds none prints no address lines and returns 0.
static int printDiscovered(kx_TestClient &client) {
    kx_RollcallClient rollcall;
    if (!rollcall.open()) {
        printf("open failed\n");
        return 1;
    }
    int *switches = 0;
    announceDiscovery();
    int count = rollcall.findAddresses(&switches);
    rollcall.close();
    for (int i = 0; i < count; i++)
        if (!printSwitch(client, switches[i]))
            return 1;
    return 0;
}

// Resolves and prints one name at a time, so lines of earlier switches are already out when a
// later name fails.
static int printNamed(kx_TestClient &client, int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        int address;
        if (!kx_resolve(argv[i], &address)) {
            printf("couldn't get ip address of %s\n", argv[i]);
            printf("usage: %s [switchname ...]\n", argv[0]);
            return 1;
        }
        if (!printSwitch(client, address))
            return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    kx_TestClient client;
    return argc == 1 ? printDiscovered(client) : printNamed(client, argc, argv);
}
