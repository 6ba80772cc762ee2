// One rollcall as the programs run it: open the discovery client, run findAddresses once,
// close the client. The programs differ only in what a client that cannot be opened does.
#ifndef KX_TOOLS_ROLLCALL_RUN_H
#define KX_TOOLS_ROLLCALL_RUN_H

#include "kx_RollcallClient.h"

enum OpenCheck {
    // A client that cannot be opened runs no rollcall (swscan, hwaddrs, addrlookup,
    // kxexporter).
    OPEN_CHECKED,
    // open()'s result is not looked at, on purpose (swdiag, swzero, alertfwd): after a
    // failed open the rollcall itself fails with the library's report and finds 0 switches.
    OPEN_UNCHECKED,
};

// Runs one rollcall on rollcall, calling announce (when given) just before findAddresses.
// Returns the number of switches found, their addresses in *switches (owned by rollcall;
// nothing is stored there when the run fails and finds 0), or -1 when the open was
// checked and failed.
int runRollcall(kx_RollcallClient &rollcall, int **switches, OpenCheck check, void (*announce)());

// The command-line programs' rollcall: runRollcall with the discovery notice on a terminal;
// a checked open that fails prints "open failed\n" and returns -1.
int discoverSwitches(kx_RollcallClient &rollcall, int **switches, OpenCheck check);

#endif
