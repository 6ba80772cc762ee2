// Rollcall discovery of kx switches, and the notification name tables.
#include "kx_RollcallClient.h"

#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "kx_net.h"

#define KX_UNIT "kx_RollcallClient"
#include "insist.h"

// Starting capacity, not a limit: append doubles it when full, which is why it must be at least 1.
#define INITIAL_ADDRESSES 100
// Discovery ends after this many quiet waits in a row. A fuzzing build shortens both
// figures so that one discovery takes milliseconds instead of ten seconds.
#ifndef KX_ROLLCALL_QUIET_WAITS
#define KX_ROLLCALL_QUIET_WAITS 1000
#endif
#ifndef KX_ROLLCALL_WAIT_MILLISECONDS
#define KX_ROLLCALL_WAIT_MILLISECONDS 10
#endif
// One broadcast can draw many answers at once, and findAddresses takes them one at a time; a large
// receive buffer lets them queue instead of being dropped.
#define RECEIVE_BUFFER_SIZE 1048576

kx_RollcallClient::kx_RollcallClient() : fd(0), addresses(0), maxAddresses(INITIAL_ADDRESSES) {
    // Seeds the process-wide generator from which findAddresses draws its instance numbers.
    srand((unsigned)time(0));
    addresses = (int *)malloc(maxAddresses * sizeof(int));
    if (addresses == 0 || !validComponent())
        insist_report();
}

// The array handed out by findAddresses dies here, so callers must copy what they want to keep.
kx_RollcallClient::~kx_RollcallClient() {
    free(addresses);
}

// The socket becomes fd only once it is bound: a client whose open failed holds no
// descriptor, so that a run on it fails its check instead of sending through a descriptor
// that is closed or, by now, someone else's.
int kx_RollcallClient::open() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        printFormat("socket () failed");
        return 0;
    }
    int on = 1, size = RECEIVE_BUFFER_SIZE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Without this option the kernel refuses a send to the broadcast address, and findAddresses
    // would fail on its first query.
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Port 0 lets the kernel pick a free port, so several clients can run on one host.
    struct sockaddr_in local = kx_socketAddress(htonl(INADDR_ANY), 0);
    if (bind(s, (struct sockaddr *)&local, sizeof local) < 0) {
        printFormat("bind() failed");
        ::close(s);
        return 0;
    }
    fd = s;
    return 1;
}

// Forgets the descriptor it closes, so that a second close leaves alone whatever took
// its number since.
int kx_RollcallClient::close() {
    if (fd != 0)
        ::close(fd);
    fd = 0;
    return 1;
}

// Returns 1 only when the whole message was handed to the socket as one datagram.
static int sendRollcall(int fd, int type, int instance, const struct sockaddr_in *to) {
    kx_rollcall_message_t m;
    m.type = type;
    m.instance = instance;
    return sendto(fd, &m, sizeof m, 0, (const struct sockaddr *)to, sizeof *to) ==
           (ssize_t)sizeof m;
}

// Appends a switch at position numAddresses, doubling the array when it is full.
int kx_RollcallClient::append(int address, int numAddresses) {
    // With 100 switches stored in 100 places, the next one moves the list into a block of 200. The
    // old block is freed only after the copy, and pointers to it handed out by an earlier run
    // become stale.
    if (numAddresses == maxAddresses) {
        int *grown = (int *)malloc(2 * numAddresses * sizeof(int));
        insist(grown != 0);
        memcpy(grown, addresses, numAddresses * sizeof(int));
        free(addresses);
        addresses = grown;
        maxAddresses = 2 * numAddresses;
    }
    addresses[numAddresses] = address;
    return 1;
}

// Each run refills the same array from position 0, so a new discovery overwrites the list of the
// one before.
int kx_RollcallClient::findAddresses(int **result) {
    insist(addresses != 0 && result != 0 && fd != 0 && validComponent());
    // Answers must carry this number, which keeps late replies to an earlier run out of the list.
    int instance = rand();
    int numAddresses = 0;
    insist(maxAddresses >= 1);

    struct sockaddr_in broadcast = kx_socketAddress(htonl(INADDR_BROADCAST), KX_ROLLCALL_PORT);

    // Counts down on quiet waits only. A new switch restores the full count; a repeated or
    // rejected datagram leaves it as it is.
    int tries = KX_ROLLCALL_QUIET_WAITS;
    int query = 1;
    while (tries > 0) {
        if (query && !sendRollcall(fd, KX_ROLLCALL_REQUEST, instance, &broadcast)) {
            printFormat("sendto() failed");
            return 0;
        }
        // The next broadcast waits for a quiet interval, so queued answers are drained before more
        // are asked for.
        query = 0;
        if (!kx_waitReadable(fd, KX_ROLLCALL_WAIT_MILLISECONDS)) {
            tries--;
            query = 1;
            continue;
        }
        kx_rollcall_message_t answer;
        struct sockaddr_in from;
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC makes the call return the datagram's real length, so an oversized one fails
        // the size test below instead of passing as a cut-off match.
        ssize_t n = recvfrom(fd, &answer, sizeof answer, MSG_TRUNC, (struct sockaddr *)&from, &fromLength);
        // A failed receive (-1) is dropped here too.
        if (n != (ssize_t)sizeof answer || answer.instance != instance ||
            answer.type != KX_ROLLCALL_REPLY || from.sin_port != htons(KX_ROLLCALL_PORT))
            continue;
        int sender = (int)from.sin_addr.s_addr;
        int known = 0;
        for (int i = 0; i < numAddresses && !known; i++)
            known = addresses[i] == sender;
        // Repeated queries make the same switch answer more than once; it is listed only the first
        // time.
        if (!known) {
            if (!append(sender, numAddresses))
                return 0;
            numAddresses++;
            tries = KX_ROLLCALL_QUIET_WAITS;
        }
        // Known switches are acknowledged again as well, since an earlier acknowledgement may have
        // been lost.
        if (!sendRollcall(fd, KX_ROLLCALL_ACK, instance, &from)) {
            printFormat("sendto() failed");
            return 0;
        }
    }
    *result = addresses;
    // Zero also when no switch answered; result is then set, whereas a failed send leaves it
    // untouched.
    return numAddresses;
}

// ---- Notification names -----------------------------------------------------------------

const char *const kx_trap_names[KX_NUM_TRAP_NAMES] = {
    "ucResetTrap", "ucFirmwareFaultTrap", "ucOvertemperatureShutdownFaultTrap",
    "slotLostCommunicationTrap", "slotReestablishCommunicationTrap", "slotChangedTrap",
    "ucDeadTrap", "fanBadTrap", "fanTrayMissingTrap", "fanTrayReinstalledTrap", "acBadTrap",
    "acGoodTrap", "dcBadTrap", "dcGoodTrap", "badCrcTrap", "invalidRouteTrap",
    "illegalSymbolTrap", "missedBeatTrap", "deadPortTrap", "portDownOnIllegalTrap",
    "portDownOnMissedBeatTrap", "portUpTrap", "receiveTimeoutTrap", "transmitTimeoutTrap",
    "portSelftestTrap", "sanFaultTrap", "serdesFaultTrap", "notInSyncTrap", "overrunTrap",
    "signalLostTrap", "wideCtlBootTrap", "portDownForLanPortCount", "noCableTrap",
};

const char *const kx_trap_variables[KX_NUM_TRAP_VARIABLES] = {
    "switchTrapCount", "slotID", "counter32", "partID", "counter64",
};

// Indexed by part type minus one: type 1 is "TableLength", type 3 is "Part".
const char *const kx_table_names[KX_NUM_TABLE_NAMES] = {
    "TableLength", "TrapMask", "Part", "Uc", "Linecard", "Backplane", "ChassisPrimary", "Fan",
    "PowerSupply", "Plexa", "XbarPort", "SanPort", "LanPort", "HssdcPort",
    "ShortwaveFiberPort", "WideCtl", "Voltage", "Temperature", "OperatingLed", "CoreDump",
    "Slot", "Current", "GEPort", "XPort",
};

// A line that does not fit is cut to size - 1 characters and loses its newline.
char *kx_formatNotification(char *line, int size, const kx_notify_message_t *m, int sender) {
    char address[KX_ADDRESS_TEXT_SIZE];
    int type = m->type, partType = m->partType;
    // The unsigned subtraction checks both bounds at once: type 1 gives index 0, "ucResetTrap",
    // while 0 or a negative type wraps to a huge value and prints as "?".
    const char *trap = (unsigned)type - 1u < KX_NUM_TRAP_NAMES ? kx_trap_names[type - 1] : "?";
    const char *part =
        (unsigned)partType - 1u < KX_NUM_TABLE_NAMES ? kx_table_names[partType - 1] : "?";
    snprintf(line, size, "%s %s (%d) low: %d high: %d %s %d slot %d\n",
             kx_addressText(address, sender), trap, type, m->low.get(), m->high.get(), part,
             m->index.get(), m->slot.get());
    return line;
}
