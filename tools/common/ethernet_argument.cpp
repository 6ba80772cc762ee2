// Ethernet addresses typed on a command line.
#include "ethernet_argument.h"

#include "kx_net.h"

int parseEthernetArgument(const char *text, char address[6]) {
    return kx_parseEthernetAddress(text, ':', address) ||
           kx_parseEthernetAddress(text, '.', address);
}
