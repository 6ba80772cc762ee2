// swscan: runs one rollcall and lists the address of every kx switch that answered.
#include <stdio.h>

#include "kx_RollcallClient.h"
#include "kx_net.h"
#include "discovery_notice.h"
#include "print_line.h"


int main(int argc, char **) {
    kx_Component::initialize(printLine);
    // The run's objects live until exit, held in static storage so they are never leaks.
    static kx_RollcallClient *rollcall = new kx_RollcallClient();
    if (argc > 1) {
        printf("usage: swscan\n");
        return 1;
    }
    if (!rollcall->open()) {
        printf("open failed\n");
        delete rollcall;
        return 1;
    }
    int *addresses = 0;
    announceDiscovery();
    int count = rollcall->findAddresses(&addresses);
    printf("found %d switches\n", count);
    char text[16];
    for (int i = 0; addresses != 0 && i < count; i++)
        printf("%s\n", kx_addressText(text, addresses[i]));
    rollcall->close();
    delete rollcall;
    // A run that failed hands out no array at all; an empty network hands out an empty one.
    return addresses == 0 ? 1 : 0;
}
