// Rollcall discovery: broadcasts a query to UDP port 4004, collects the address of every
// kx switch that answers, and acknowledges each answer. Also home of the notification
// name tables (declared in kx_defines.h) and of the notification line.
#ifndef KX_ROLLCALLCLIENT_H
#define KX_ROLLCALLCLIENT_H

#include "kx_Component.h"
#include "kx_defines.h"

class kx_RollcallClient : public kx_Component {
public:
    kx_RollcallClient();
    virtual ~kx_RollcallClient();

    // Makes and binds the discovery socket: 1, or 0 after saying why, with no socket kept.
    int open();
    // Closes the socket, if any; the client is then as if never opened. Always 1.
    int close();
    // Runs one discovery; the array handed out belongs to the object and holds the
    // switches in the order they first answered. Returns their number, 0 on failure.
    int findAddresses(int **addresses);

private:
    int append(int address, int numAddresses);

    int fd;  // the bound socket, 0 when there is none
    int *addresses;
    int maxAddresses;
};

// Formats the notification line of a received notification into line (room for size
// characters, newline included): the sender's address, the trap name and type, both
// values, the part name, the index and the slot. Returns line.
char *kx_formatNotification(char *line, int size, const kx_notify_message_t *m, int sender);

#endif
