// Fuzz target: rollcall discovery fed arbitrary datagrams. Switches are played by UDP
// sockets bound to port 4004 of 160 loopback addresses (127.0.0.1 to 127.0.0.160), and a
// stranger by 127.0.0.1 port 4005. The datagrams are queued for the client before it
// starts, and with a known seed for its instance the answers that must count are known:
// the list found and the acknowledgements sent must match them exactly. Runs only inside
// scripts/netns-run, since the client broadcasts its query.
//
// Input: datagrams, each a sender byte (index modulo 161; 160 is the stranger), a form
// byte (bits 0-4: length 0 to 31; bit 5: put the right instance at bytes 4-7; bit 6: put
// the answer type at bytes 0-3) and its bytes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "fuzz_support.h"
#include "kx_RollcallClient.h"
#include "kx_net.h"

#define SWITCHES 160
#define STRANGER SWITCHES
#define MAX_DATAGRAMS 200
#define SEED 20011

static int senders[SWITCHES + 1];

static int boundSocket(int lastOctet, int port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in local =
        kx_socketAddress((int)htonl(0x7F000000u | (unsigned)lastOctet), port);
    if (fd < 0 || bind(fd, (struct sockaddr *)&local, sizeof local) != 0) {
        perror("binding a switch socket");
        abort();
    }
    return fd;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kxfuzz::requireIsolation();
    kxfuzz::quietPrinter();
    for (int i = 0; i < SWITCHES; i++)
        senders[i] = boundSocket(1 + i, KX_ROLLCALL_PORT);
    senders[STRANGER] = boundSocket(1, KX_ROLLCALL_PORT + 1);
    return 0;
}

// Opens the client and returns the port its socket is bound to. The socket takes the
// lowest free descriptor, which a probe finds beforehand.
static int openClient(kx_RollcallClient &client) {
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    close(probe);
    if (!client.open())
        abort();
    struct sockaddr_in local;
    socklen_t length = sizeof local;
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (getsockopt(probe, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM ||
        getsockname(probe, (struct sockaddr *)&local, &length) != 0 || local.sin_port == 0)
        abort();
    return ntohs(local.sin_port);
}

struct Expected {
    std::vector<int> found;      // addresses in order of first answer
    int acks[SWITCHES + 1] = {0};  // acknowledgements owed to each sender
};

// Sends the input's datagrams to the client and works out what must come of them.
static Expected sendDatagrams(const uint8_t *data, size_t size, int port, int instance) {
    Expected expected;
    struct sockaddr_in to = kx_socketAddress((int)htonl(INADDR_LOOPBACK), port);
    kx_rollcall_message_t answer;
    answer.type = KX_ROLLCALL_REPLY;
    answer.instance = instance;
    int sent = 0;
    for (size_t at = 0; at + 2 <= size && sent < MAX_DATAGRAMS; sent++) {
        int sender = data[at] % (SWITCHES + 1), form = data[at + 1];
        size_t length = (size_t)(form & 31);
        at += 2;
        unsigned char bytes[31] = {0};
        size_t given = length < size - at ? length : size - at;
        memcpy(bytes, data + at, given);
        at += given;
        if ((form & 32) && length >= 8)
            memcpy(bytes + 4, &answer.instance, 4);
        if ((form & 64) && length >= 4)
            memcpy(bytes, &answer.type, 4);
        if (sendto(senders[sender], bytes, length, 0, (struct sockaddr *)&to, sizeof to) !=
            (ssize_t)length)
            abort();
        if (sender == STRANGER || length != sizeof answer || memcmp(bytes, &answer, 8) != 0)
            continue;
        int address = (int)htonl(0x7F000001u + (unsigned)sender);
        int known = 0;
        for (int a : expected.found)
            known |= a == address;
        if (!known)
            expected.found.push_back(address);
        expected.acks[sender]++;
    }
    return expected;
}

// Every acknowledgement a sender received: the right type and instance, no other datagram.
static int acknowledgements(int sender, int instance) {
    int count = 0;
    kx_rollcall_message_t m;
    ssize_t n;
    while ((n = recv(senders[sender], &m, sizeof m, MSG_TRUNC)) >= 0) {
        if (n != (ssize_t)sizeof m || m.type != KX_ROLLCALL_ACK || m.instance != instance)
            abort();
        count++;
    }
    return count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kx_RollcallClient client;
    int port = openClient(client);
    srand(SEED);
    int instance = rand();
    srand(SEED);  // the client draws the same instance
    Expected expected = sendDatagrams(data, size, port, instance);
    int *found = 0;
    int n = client.findAddresses(&found);
    client.close();
    if (n != (int)expected.found.size() || (n > 0 && memcmp(found, expected.found.data(),
                                                             n * sizeof(int)) != 0))
        abort();
    for (int sender = 0; sender <= SWITCHES; sender++)
        if (acknowledgements(sender, instance) != expected.acks[sender])
            abort();
    return 0;
}
