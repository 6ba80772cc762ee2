// mcupoke: sends one serial pass-through command to the device behind one of a switch's
// serial ports, dumps the bytes sent and, when the exchange succeeded, the result code
// and the bytes that came back.
// Exit status: 0 when the exchange succeeded, 1 on a refused command line or a failure.
#include <stdio.h>

#include "kx_TestClient.h"
#include "print_line.h"

#define BUFFER_SIZE 1000

static char txbuf[BUFFER_SIZE];
static char rxbuf[BUFFER_SIZE];


// A number in the "%i" conventions (decimal, 0 octal, 0x hexadecimal); 0 if it is none.
static int make_number(const char *text) {
    int value = 0;
    if (sscanf(text, "%i", &value) != 1)
        return 0;
    return value;
}

static int usage() {
    printf("usage:\n");
    printf("mcupoke <host> <port> <command> <rxlen> <txbytes>\n");
    return 1;
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    if (argc < 5)
        return usage();
    int port = make_number(argv[2]);
    int command = make_number(argv[3]);
    int rxlen = make_number(argv[4]);
    int txlen = argc - 5;
    if (txlen > BUFFER_SIZE || (unsigned)rxlen > BUFFER_SIZE)
        return usage();
    for (int i = 0; i < txlen; i++)
        txbuf[i] = (char)make_number(argv[5 + i]);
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
