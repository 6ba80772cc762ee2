// mcuburn: programs the microcontroller of the card behind one of a switch's serial
// ports with an S19 firmware file, showing the switch's progress text.
// Exit status: 0 when the whole image was sent and the switch answered, 1 otherwise.
#include <signal.h>
#include <stdio.h>

#include "kx_Mcuburn.h"
#include "number.h"
#include "print_line.h"

static const char *usage = "mcuburn <host> <serial_port> <filename>";


int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    // The run's objects live until exit, held in static storage so they are never leaks.
    static kx_Mcuburn *loader = new kx_Mcuburn(1);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe, 0);
    if (argc < 4) {
        printf("usage: %s \n", usage);
        return 1;
    }
    long long port;
    if (!parseNumber(argv[2], DECIMAL, 0, KX_MCU_MAX_PORT, &port)) {
        printf("bad port number %s\n", argv[2]);
        printf("usage: %s \n", usage);
        return 1;
    }
    if (!loader->program(argv[1], argv[3], (int)port)) {
        printf("usage: %s \n", usage);
        return 1;
    }
    return 0;
}
