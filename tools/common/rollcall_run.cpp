// One rollcall: open, findAddresses, close.
#include "rollcall_run.h"

#include <stdio.h>

#include "discovery_notice.h"

int runRollcall(kx_RollcallClient &rollcall, int **switches, OpenCheck check, void (*announce)()) {
    // open() runs in both modes because it stands left of the &&; after a failure OPEN_UNCHECKED
    // still goes on to announce, search and close, while OPEN_CHECKED returns before all three.
    if (!rollcall.open() && check == OPEN_CHECKED)
        return -1;
    if (announce != 0)
        announce();
    int count = rollcall.findAddresses(switches);
    rollcall.close();
    return count;
}

int discoverSwitches(kx_RollcallClient &rollcall, int **switches, OpenCheck check) {
    int count = runRollcall(rollcall, switches, check, announceDiscovery);
    if (count < 0)
        printf("open failed\n");
    return count;
}
