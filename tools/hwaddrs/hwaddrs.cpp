// hwaddrs: prints the Ethernet address of each named switch, or of every discovered one.
#include <stdio.h>

#include "kx_RollcallClient.h"
#include "kx_TestClient.h"
#include "kx_net.h"
#include "print_line.h"
#include "rollcall_run.h"


// Reads and prints one switch's line; 0 when it cannot be opened or read.
static int printSwitch(kx_TestClient &client, int address) {
    char ethernet[6];
    if (!client.open(address) || !client.getEthernetAddress(ethernet))
        return 0;
    char addressText[KX_ADDRESS_TEXT_SIZE], ethernetText[KX_ETHERNET_TEXT_SIZE];
    printf("%s %s\n", kx_addressText(addressText, address), kx_ethernetText(ethernetText, ethernet));
    return 1;
}

static int printDiscovered(kx_TestClient &client) {
    kx_RollcallClient rollcall;
    int *switches = 0;
    int count = discoverSwitches(rollcall, &switches, OPEN_CHECKED);
    if (count < 0)
        return 1;
    for (int i = 0; i < count; i++)
        if (!printSwitch(client, switches[i]))
            return 1;
    return 0;
}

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
