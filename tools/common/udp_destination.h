// Where alertfwd and routealarm send their notifications: a monitoring host and UDP port
// typed on the command line, and a socket of the program's own to send from.
#ifndef KX_TOOLS_UDP_DESTINATION_H
#define KX_TOOLS_UDP_DESTINATION_H

#include <netinet/in.h>

// Resolves host and port (a decimal number) into *to and opens the sending socket: its
// descriptor, or -1 after printing "couldn't get ip address for %s\n" with host, or the
// system's error text for socketFailure on standard error (as perror prints it).
int openUdpDestination(const char *host, const char *port, struct sockaddr_in *to,
                       const char *socketFailure);

#endif
