// addrlookup: lists every discovered kx switch with its Ethernet address, or finds the
// IPv4 address of the switch that has a given Ethernet address.
#include <stdio.h>
#include <string.h>

#include "ethernet_argument.h"
#include "kx_RollcallClient.h"
#include "kx_TestClient.h"
#include "kx_net.h"
#include "discovery_notice.h"
#include "print_line.h"


static void printSwitch(int address, const char *ethernet) {
    char addressText[16], ethernetText[18];
    printf("%s %s\n", kx_addressText(addressText, address), kx_ethernetText(ethernetText, ethernet));
}

// One discovery run: the number of switches found (their addresses in *switches, owned
// by rollcall), or -1 when discovery cannot be opened.
static int discover(kx_RollcallClient &rollcall, int **switches) {
    if (!rollcall.open())
        return -1;
    announceDiscovery();
    int count = rollcall.findAddresses(switches);
    rollcall.close();
    return count;
}

static int listAll(kx_RollcallClient &rollcall) {
    int *switches = 0;
    int count = discover(rollcall, &switches);
    if (count < 0) {
        printf("open failed\n");
        return 1;
    }
    printf("found %d switches\n", count);
    kx_TestClient client;
    for (int i = 0; i < count; i++) {
        char ethernet[6];
        if (client.open(switches[i]) && client.getEthernetAddress(ethernet))
            printSwitch(switches[i], ethernet);
    }
    return 0;
}

static int lookUp(kx_RollcallClient &rollcall, const char *program, const char *wanted) {
    char target[6];
    if (!parseEthernetArgument(wanted, target)) {
        printf("%s is not a good ethernet address\n", wanted);
        printf("usage: %s [ethernet address]\n", program);
        return 1;
    }
    int *switches = 0;
    int count = discover(rollcall, &switches);
    int found = 0;
    if (count < 0)
        printf("open failed\n");
    kx_TestClient client;
    for (int i = 0; i < count && found == 0; i++) {
        char ethernet[6];
        if (client.open(switches[i]) && client.getEthernetAddress(ethernet) &&
            memcmp(ethernet, target, 6) == 0)
            found = switches[i];
    }
    char text[16];
    printf("%s\n", kx_addressText(text, found));
    return found != 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    if (argc > 2) {
        printf("usage: %s [ethernet address]\n", argv[0]);
        return 1;
    }
    kx_RollcallClient rollcall;
    return argc == 2 ? lookUp(rollcall, argv[0], argv[1]) : listAll(rollcall);
}
