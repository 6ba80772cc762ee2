// swscan: runs one rollcall and lists the address of every kx switch that answered.
#include <stdio.h>

#include "kx_RollcallClient.h"
#include "kx_net.h"
#include "print_line.h"
#include "rollcall_run.h"


int main(int argc, char **) {
    kx_Component::initialize(printLine);
    kx_RollcallClient rollcall;
    if (argc > 1) {
        printf("usage: swscan\n");
        return 1;
    }
    int *addresses = 0;
    int count = discoverSwitches(rollcall, &addresses, OPEN_CHECKED);
    if (count < 0)
        return 1;
    printf("found %d switches\n", count);
    char text[KX_ADDRESS_TEXT_SIZE];
    for (int i = 0; addresses != 0 && i < count; i++)
        printf("%s\n", kx_addressText(text, addresses[i]));
    // A run that failed hands out no array at all; an empty network hands out an empty one.
    return addresses == 0 ? 1 : 0;
}
