// alertfwd's relay loop: every 32-byte datagram that arrives is forwarded unchanged, in the
// order it came, to the monitoring host.
#ifndef ALERTFWD_RELAY_H
#define ALERTFWD_RELAY_H

#include <netinet/in.h>

// Receives on in and forwards on out to *to until the program is killed; with verbose
// also prints the notification line of each one forwarded.
[[noreturn]] void relayNotifications(int in, int out, const struct sockaddr_in *to, int verbose);

#endif
