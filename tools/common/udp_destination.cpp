// The monitoring host's address and the socket that sends to it.
#include "udp_destination.h"

#include <stdio.h>

#include "kx_net.h"

int openUdpDestination(const char *host, const char *port, struct sockaddr_in *to,
                       const char *socketFailure) {
    if (!kx_udpDestination(host, port, to)) {
        printf("couldn't get ip address for %s\n", host);
        return -1;
    }
    int fd = kx_udpSendSocket();
    if (fd < 0)
        perror(socketFailure);
    return fd;
}
