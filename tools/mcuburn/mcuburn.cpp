// mcuburn: programs the microcontroller of the card behind one of a switch's serial
// ports with an S19 firmware file, showing the switch's progress text.
// Exit status: 0 when the whole image was sent and the switch answered, 1 otherwise.
#include <stdio.h>

#include "broken_pipe.h"
#include "kx_Mcuburn.h"
#include "number.h"
#include "print_line.h"

// Printed inside "usage: %s \n"; the blank before the line end is on purpose.
static const char *usage = "mcuburn <host> <serial_port> <filename>";


int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    kx_Mcuburn loader(1);
    holdBrokenPipe();
    if (argc != 4) {  // a stray word after the file may be a mistyped command: refused too
        printf("usage: %s \n", usage);
        return 1;
    }
    long long port;
    // The loader's own limit (0 to 63), checked here so that a bad port is refused with a
    // message and the usage line rather than by the library's precondition.
    if (!parseNumber(argv[2], DECIMAL, 0, KX_MCU_MAX_PORT, &port)) {
        printf("bad port number %s\n", argv[2]);
        printf("usage: %s \n", usage);
        return 1;
    }
    if (!loader.program(argv[1], argv[3], (int)port)) {
        printf("usage: %s \n", usage);  // after any failure too, on purpose
        return 1;
    }
    return 0;
}
