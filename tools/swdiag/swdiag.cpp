// swdiag's frame: start-up, the choice between one switch and all switches, the option
// loop, the usage text and the functions that report the end of the run.
#include "swdiag.h"

#include <stdio.h>
#include <string.h>

#include "kx_RollcallClient.h"
#include "kx_net.h"
#include "print_line.h"
#include "rollcall_run.h"

kx_TestClient *client;
int *switches;
int numSwitches;

int usage(const char *unknown) {
    if (unknown != 0)
        printf("unknown option %s\n", unknown);
    printf("usage:\nswdiag [host]\n");
    for (int k = 0; k < numOptions; k++)
        printf(" %s%s%s\n", options[k].name, options[k].arguments[0] != 0 ? " " : "",
               options[k].arguments);
    return OPTION_FAILED;
}

int fail(const char *step) {
    printf("%s failed\n", step);
    return OPTION_FAILED;
}

static const Option *optionNamed(const char *word) {
    for (int k = 0; k < numOptions; k++)
        if (strcmp(word, options[k].name) == 0)
            return &options[k];
    return 0;
}

// Reads the numbers among the options before anything is sent, so that a mistyped one
// refuses the run before an earlier option has acted: 1, or 0 after the usage text. An
// unknown word ends the check: the option loop reports it in its place.
static int checkOptions(int argc, char **argv, int first) {
    for (int i = first; i < argc;) {
        const Option *option = optionNamed(argv[i]);
        if (option == 0)
            return 1;
        i = option->check != 0 ? option->check(argc, argv, i) : i + 1;
        if (i == OPTION_FAILED)
            return 0;
    }
    return 1;
}

// Runs the options from first on: the index after the last, or the OptionEnd that ended
// the run.
static int runOptions(int argc, char **argv, int first) {
    int i = first;
    while (i >= 0 && i < argc) {
        const Option *option = optionNamed(argv[i]);
        i = option != 0 ? option->run(argc, argv, i) : usage(argv[i]);
    }
    return i;
}

static int exitStatusOf(int end) { return end == OPTION_FAILED ? 1 : 0; }

static void discover(kx_RollcallClient &rollcall) {
    numSwitches = discoverSwitches(rollcall, &switches, OPEN_UNCHECKED);
    printf("%d kx switches\n", numSwitches);
}

// The options once over for every switch found: each switch is opened and gets a header.
// With -notify first, that option visits every switch itself, so there is one pass and it
// opens nothing.
static int runOnEverySwitch(int argc, char **argv) {
    if (strcmp(argv[1], "-notify") == 0)
        return exitStatusOf(runOptions(argc, argv, 1));
    for (int k = 0; k < numSwitches; k++) {
        if (!client->open(switches[k]))
            return exitStatusOf(fail("open"));
        char text[KX_ADDRESS_TEXT_SIZE];
        printf("\n%s\n", kx_addressText(text, switches[k]));
        int end = runOptions(argc, argv, 1);
        if (end < 0)
            return exitStatusOf(end);
    }
    return 0;
}

// The options once against the switch the first argument names.
static int runOnNamedSwitch(int argc, char **argv) {
    if (!client->open(argv[1]))
        return exitStatusOf(fail("open"));
    return exitStatusOf(runOptions(argc, argv, 2));
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    kx_RollcallClient rollcall;
    if (argc < 2)
        return exitStatusOf(usage(0));
    int everySwitch = argc == 2 || argv[1][0] == '-';
    if (!checkOptions(argc, argv, everySwitch ? 1 : 2))
        return 1;
    // Never deleted, on purpose: a connection the options leave open ends with the run,
    // without the farewell byte the client's destructor would send.
    client = new kx_TestClient();
    if (everySwitch)
        discover(rollcall);
    // Discovery that found nothing leaves the first argument to be opened as a switch name.
    return numSwitches != 0 ? runOnEverySwitch(argc, argv) : runOnNamedSwitch(argc, argv);
}
