// udpcount: the receiving end of a datagram benchmark. Binds 127.0.0.1:PORT, counts the
// datagrams that arrive until EXPECTED of them came or none came for QUIET_MS (it waits
// at most LIMIT_MS for the first), then prints one line:
//
//   received N datagrams of SIZE bytes in S s, K out of order
//
// where S runs from the first datagram to the last, and K counts the 32-byte datagrams
// whose index field (bytes 24 to 27, big-endian) is below the one before.
//
//   udpcount PORT EXPECTED [QUIET_MS [LIMIT_MS]]
//
// A receive buffer far beyond the system's default (forced past net.core.rmem_max when
// run as root) and batches of recvmmsg keep the counter from losing what a relay sends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int BATCH = 256;
const int BUFFER = 2048;

// The index field of a 32-byte notification.
uint32_t indexOf(const char *data) {
    uint32_t index;
    memcpy(&index, data + 24, 4);
    return ntohl(index);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: udpcount PORT EXPECTED [QUIET_MS [LIMIT_MS]]\n");
        return 1;
    }
    long expected = atol(argv[2]);
    int quietMs = argc > 3 ? atoi(argv[3]) : 1000;
    int limitMs = argc > 4 ? atoi(argv[4]) : 30000;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int size = 64 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons((uint16_t)atoi(argv[1]));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, (struct sockaddr *)&local, sizeof local) < 0) {
        perror("udpcount: bind");
        return 1;
    }
    static char data[BATCH][BUFFER];
    static iovec parts[BATCH];
    static mmsghdr messages[BATCH];
    for (int i = 0; i < BATCH; i++) {
        parts[i] = {data[i], BUFFER};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point first, last;
    long received = 0, outOfOrder = 0;
    uint32_t previous = 0;
    ssize_t datagramSize = 0;
    struct pollfd wait = {fd, POLLIN, 0};
    while (received < expected && poll(&wait, 1, received == 0 ? limitMs : quietMs) > 0) {
        int n = recvmmsg(fd, messages, BATCH, MSG_DONTWAIT, nullptr);
        if (n <= 0)
            continue;
        last = Clock::now();
        if (received == 0)
            first = last;
        for (int i = 0; i < n; i++) {
            datagramSize = messages[i].msg_len;
            if (datagramSize == 32) {
                uint32_t index = indexOf(data[i]);
                outOfOrder += received > 0 && index < previous;
                previous = index;
            }
            received++;
        }
    }
    double seconds = std::chrono::duration<double>(last - first).count();
    printf("received %ld datagrams of %zd bytes in %.3f s, %ld out of order\n", received,
           datagramSize, seconds, outOfOrder);
    return 0;
}
