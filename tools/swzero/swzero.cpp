// swzero: clears the counters of kx switches, named on the command line or found by
// rollcall. Each switch in turn gets the "/change_uc1" form (reboot and change all), its
// answer page must say "no problem", and then it is rebooted through its test port. The
// first failure ends the run.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kx_RollcallClient.h"
#include "kx_TestClient.h"
#include "kx_WebClient.h"
#include "kx_net.h"
#include "print_line.h"
#include "rollcall_run.h"


static int usage() {
    printf("usage: swzero [switchnames...]\n");
    return 1;
}

// Every name is resolved before any switch is touched: 1 with their addresses in
// addresses (room for one per name), or 0 after the usage text.
static int resolveNamed(kx_WebClient &web, int argc, char **argv, int *addresses) {
    for (int i = 1; i < argc; i++) {
        addresses[i - 1] = web.getServer(argv[i]);
        if (addresses[i - 1] == 0) {
            printf("couldn't get IP address for %s\n", argv[i]);
            usage();
            return 0;
        }
    }
    return 1;
}

// Looks for the word "no" directly followed by "problem". The word after a "no" is not
// looked at again as a "no" of its own.
static int saysNoProblem(kx_WebClient &web) {
    for (char *word = web.token(); word != 0; word = web.token())
        if (strcmp(word, "no") == 0) {
            char *next = web.token();
            if (next == 0)
                return 0;
            if (strcmp(next, "problem") == 0)
                return 1;
        }
    return 0;
}

// Clears one switch: 1, or 0 after printing the step that failed.
static int clearSwitch(kx_WebClient &web, kx_TestClient &test, int address) {
    char text[KX_ADDRESS_TEXT_SIZE];
    printf("%s\n", kx_addressText(text, address));
    const char *failure = 0;
    if (web.post(address, "/change_uc1", 2, "reboot", "on", "change", "all") == 0 ||
        !saysNoProblem(web))
        failure = "POST failed\n";
    else if (!test.open(address))
        failure = "couldn't open test port\n";
    else if (!test.reboot())
        failure = "couldn't reboot\n";
    if (failure != 0)
        printf("%s", failure);
    return failure == 0;
}

static int clearAll(kx_WebClient &web, const int *addresses, int count) {
    kx_TestClient test;
    for (int i = 0; i < count; i++)
        if (!clearSwitch(web, test, addresses[i]))
            return 1;
    return 0;
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    kx_RollcallClient rollcall;
    kx_WebClient web;
    if (argc == 1) {
        int *discovered = 0;
        int count = discoverSwitches(rollcall, &discovered, OPEN_UNCHECKED);
        printf("%d kx switches\n", count);
        return clearAll(web, discovered, count);
    }
    int *named = (int *)malloc((size_t)(argc - 1) * sizeof(int));
    if (named == 0) {
        printf("malloc failed\n");
        return 1;
    }
    int status = resolveNamed(web, argc, argv, named) ? clearAll(web, named, argc - 1) : 1;
    free(named);
    return status;
}
