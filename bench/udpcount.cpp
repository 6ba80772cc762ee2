// udpcount: the receiving end of a datagram benchmark. Binds 127.0.0.1:PORT, counts the
// datagrams that arrive until EXPECTED of them came or none came for QUIET_MS (it waits
// at most LIMIT_MS for the first), then prints one line:
//
//   received N datagrams of SIZE bytes in S s
//
// where S runs from the first datagram to the last.
//
//   udpcount PORT EXPECTED [QUIET_MS [LIMIT_MS]]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: udpcount PORT EXPECTED [QUIET_MS [LIMIT_MS]]\n");
        return 1;
    }
    long expected = atol(argv[2]);
    int quietMs = argc > 3 ? atoi(argv[3]) : 1000;
    int limitMs = argc > 4 ? atoi(argv[4]) : 30000;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons((uint16_t)atoi(argv[1]));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, (struct sockaddr *)&local, sizeof local) < 0) {
        perror("udpcount: bind");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point first, last;
    long received = 0;
    ssize_t datagramSize = 0;
    struct pollfd wait = {fd, POLLIN, 0};
    while (received < expected && poll(&wait, 1, received == 0 ? limitMs : quietMs) > 0) {
        char buffer[65536];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            continue;
        last = Clock::now();
        if (received++ == 0)
            first = last;
        datagramSize = n;
    }
    double seconds = std::chrono::duration<double>(last - first).count();
    printf("received %ld datagrams of %zd bytes in %.3f s\n", received, datagramSize, seconds);
    return 0;
}
