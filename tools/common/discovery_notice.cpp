// The discovery notice on standard error.
#include "discovery_notice.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

// The library's rollcall ends after this many seconds without a new answer (so it lasts
// a little longer while switches keep answering).
#define DISCOVERY_QUIET_SECONDS 10

void announceDiscovery() {
    if (!isatty(STDERR_FILENO))
        return;
    fprintf(stderr, "%s: looking for switches (about %d seconds)\n", program_invocation_short_name,
            DISCOVERY_QUIET_SECONDS);
}
