// swdiag's frame: start-up, the choice between one switch and all switches, the option
// loop, the usage text and the functions that end the program.
#include "swdiag.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kx_RollcallClient.h"
#include "kx_net.h"
#include "discovery_notice.h"
#include "print_line.h"

kx_TestClient *client;
int *switches;
int numSwitches;
static int times;

static const char *const usageText[] = {
    "usage:",
    "swdiag [host]",
    " -get-version-string",
    " -reboot",
    " -get-uptime",
    " -get-extended-values",
    " -get-ethernet-address",
    " -get-active-ethernet-port",
    " -set-active-ethernet-port <port>",
    " -serial-test",
    " -stop-update",
    " -start-update",
    " -debug",
    " -test-link <mtu>",
    " -notify <type_bits_1_32> [<type_bits_33_64>]",
    " -set-web-password [<username> <password>]",
    " -lock",
    " -disable <taskname>",
    " -get-packet-counts",
    " -get-jw-packet-counts",
};


void usage(const char *s) {
    if (s != 0)
        printf("unknown option %s\n", s);
    for (const char *line : usageText)
        printf("%s\n", line);
    exit(1);
}

void fail(const char *s) {
    printf("%s failed\n", s);
    exit(1);
}

static const Option *optionNamed(const char *word) {
    for (int k = 0; k < numOptions; k++)
        if (strcmp(word, options[k].name) == 0)
            return &options[k];
    return 0;
}

// Reads the numbers among the options before anything is sent, so that a mistyped one
// refuses the run before an earlier option has acted. An unknown word ends the check: the
// option loop reports it in its place.
static void checkOptions(int argc, char **argv, int first) {
    for (int i = first; i < argc;) {
        const Option *option = optionNamed(argv[i]);
        if (option == 0)
            return;
        i = option->check != 0 ? option->check(argc, argv, i) : i + 1;
    }
}

static void runOptions(int argc, char **argv, int first) {
    for (int i = first; i < argc;) {
        const Option *option = optionNamed(argv[i]);
        if (option == 0)
            usage(argv[i]);
        i = option->run(argc, argv, i);
    }
}

static void discover(kx_RollcallClient *rollcall) {
    rollcall->open();
    announceDiscovery();
    numSwitches = rollcall->findAddresses(&switches);
    rollcall->close();
    printf("%d kx switches\n", numSwitches);
}

// Starts pass number times over the discovered switches: opens the next switch and prints
// its header, or exits after the last one. With -notify first, that option visits every
// switch itself, so there is one pass and it opens nothing.
static void beginSwitchPass(char **argv) {
    if (strcmp(argv[1], "-notify") == 0) {
        if (times != 0)
            exit(0);
        return;
    }
    if (times == numSwitches)
        exit(0);
    if (!client->open(switches[times]))
        fail("open");
    char text[16];
    printf("\n%s\n", kx_addressText(text, switches[times]));
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    // The run's objects live until exit, held in static storage so they are never leaks.
    static kx_RollcallClient *rollcall = new kx_RollcallClient();
    if (argc < 2)
        usage(0);
    int everySwitch = argc == 2 || argv[1][0] == '-';
    checkOptions(argc, argv, everySwitch ? 1 : 2);
    client = new kx_TestClient();
    if (everySwitch)
        discover(rollcall);

    for (times = 0;; times++) {
        if (numSwitches != 0) {
            beginSwitchPass(argv);
            runOptions(argc, argv, 1);
            continue;
        }
        if (times != 0)
            exit(0);
        if (!client->open(argv[1]))
            fail("open");
        runOptions(argc, argv, 2);
    }
}
