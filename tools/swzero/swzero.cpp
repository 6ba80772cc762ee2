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
#include "discovery_notice.h"
#include "print_line.h"


static void usage() {
    printf("usage: swzero [switchnames...]\n");
    exit(1);
}

static void failWith(const char *text) {
    printf("%s", text);
    exit(1);
}

// Every name is resolved before any switch is touched. The addresses live until exit, in
// static storage like the run's objects, so no exit on the way leaves them unreachable.
static int *resolveNamed(kx_WebClient *web, int argc, char **argv) {
    static int *addresses = (int *)malloc((size_t)(argc - 1) * sizeof(int));
    if (addresses == 0)
        failWith("malloc failed\n");
    for (int i = 1; i < argc; i++) {
        addresses[i - 1] = web->getServer(argv[i]);
        if (addresses[i - 1] == 0) {
            printf("couldn't get IP address for %s\n", argv[i]);
            usage();
        }
    }
    return addresses;
}

static int discover(kx_RollcallClient *rollcall, int **addresses) {
    rollcall->open();
    announceDiscovery();
    int count = rollcall->findAddresses(addresses);
    rollcall->close();
    printf("%d kx switches\n", count);
    return count;
}

// Looks for the word "no" directly followed by "problem". The word after a "no" is not
// looked at again as a "no" of its own.
static int saysNoProblem(kx_WebClient *web) {
    for (char *word = web->token(); word != 0; word = web->token())
        if (strcmp(word, "no") == 0) {
            char *next = web->token();
            if (next == 0)
                return 0;
            if (strcmp(next, "problem") == 0)
                return 1;
        }
    return 0;
}

static void clearSwitch(kx_WebClient *web, kx_TestClient *test, int address) {
    char text[16];
    printf("%s\n", kx_addressText(text, address));
    if (web->post(address, "/change_uc1", 2, "reboot", "on", "change", "all") == 0 ||
        !saysNoProblem(web))
        failWith("POST failed\n");
    if (!test->open(address))
        failWith("couldn't open test port\n");
    if (!test->reboot())
        failWith("couldn't reboot\n");
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    // The run's objects live until exit, held in static storage so they are never leaks.
    static kx_RollcallClient *rollcall = new kx_RollcallClient();
    static kx_TestClient *test = new kx_TestClient();
    static kx_WebClient *web = new kx_WebClient();

    int *addresses = 0;
    int count;
    if (argc > 1) {
        addresses = resolveNamed(web, argc, argv);
        count = argc - 1;
    } else {
        count = discover(rollcall, &addresses);
    }
    for (int i = 0; i < count; i++)
        clearSwitch(web, test, addresses[i]);
    return 0;
}
