// Holding the broken-pipe signal.
#include "broken_pipe.h"

#include <signal.h>

void holdBrokenPipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe, 0);
}
