// mcupoke: sends one serial pass-through command to the device behind one of a switch's
// serial ports, dumps the bytes sent and, when the exchange succeeded, the result code
// and the bytes that came back.
// Exit status: 0 when the exchange succeeded, 1 on a refused command line or a failure.
#include <stdio.h>

#include "kx_Mcuburn.h"
#include "kx_TestClient.h"
#include "number.h"
#include "print_line.h"

#define BUFFER_SIZE 1000

static char txbuf[BUFFER_SIZE];
static char rxbuf[BUFFER_SIZE];


// Reads a number in the "%i" notation (decimal, 0 octal, 0x hexadecimal) from low to high
// into *value; 1, or 0 when the word is anything else.
static int make_number(const char *text, long long low, long long high, int *value) {
    long long number;
    if (!parseNumber(text, DECIMAL_HEX_OR_OCTAL, low, high, &number))
        return 0;
    *value = (int)number;
    return 1;
}

static int usage() {
    printf("usage:\n");
    printf("mcupoke <host> <port> <command> <rxlen> <txbytes>\n");
    return 1;
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    int port, command, rxlen, txlen = argc - 5;
    if (argc < 5 || txlen > BUFFER_SIZE || !make_number(argv[2], 0, KX_MCU_MAX_PORT, &port) ||
        !make_number(argv[3], NUMBER_MIN_WORD, NUMBER_MAX_WORD, &command) ||
        !make_number(argv[4], 0, BUFFER_SIZE, &rxlen))
        return usage();
    for (int i = 0; i < txlen; i++) {
        int byte;
        if (!make_number(argv[5 + i], 0, 255, &byte))
            return usage();
        txbuf[i] = (char)byte;
    }
    kx_TestClient client(argv[1]);
    int result = 0;
    printf("txlen is %d\n", txlen);
    client.printBuffer(txbuf, txlen);
    if (!client.serial(&result, port, command, txlen, txbuf, rxlen, rxbuf))
        return 1;
    printf("\nresult is %d\n", result);
    client.printBuffer(rxbuf, rxlen);
    printf("\n");
    return 0;
}
