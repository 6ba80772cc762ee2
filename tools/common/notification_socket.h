// The receiving end of notifications, as swdiag -notify, alertfwd and kxexporter --notify
// set it up: a UDP socket on a port the system picks, and this workstation's address, both
// of which a switch is told in the set-notify request.
#ifndef KX_TOOLS_NOTIFICATION_SOCKET_H
#define KX_TOOLS_NOTIFICATION_SOCKET_H

#include "kx_TestClient.h"

struct NotificationSocket {
    int fd = 0;                    // the receiving socket; 0 until opened
    int port = 0;                  // its port
    char ownAddress[4] = {0};      // this workstation's address, first octet first
};

// Opens the socket and finds this workstation's address (the first address of its host
// name). 1, or 0 with *failedStep naming the step that failed (errno says why), or null
// when the workstation's address cannot be found.
int openNotificationSocket(NotificationSocket *socket, const char **failedStep);

// The command-line programs' set-up: openNotificationSocket, then "using udp port %d\n"
// and 1; or, after the failed step's system error text on standard error (as perror
// prints it) or "couldn't get our ip address\n", 0.
int setUpNotificationSocket(NotificationSocket *socket);

// Sends the set-notify request on client (opened with the switch) asking for the types of
// the two mask words to be sent to socket: 1, or 0 after the library's report.
int askForNotifications(kx_TestClient &client, const NotificationSocket &socket,
                        unsigned types1_32, unsigned types33_64);

#endif
