// link_echo: the least a switch can do for a link test, as a benchmark peer. It listens on
// ADDRESS's test port and, for each connection in turn, takes the key string and the
// length word, then echoes every message of that size with its received field counted,
// with nothing but blocking reads and writes on the one connection (as sockperf's server
// does). Beside swsim, whose one event loop serves every switch, it shows what the link
// test costs on the client's side alone. Runs until killed.
//
//   link_echo ADDRESS
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kx_defines.h"
#include "kx_net.h"
#include "kx_settings.h"

static bool readAll(int fd, char *bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = recv(fd, bytes + done, size - done, 0);
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

static void serve(int fd) {
    static char message[KX_LINK_MAX_MTU];
    kx_int length;
    if (!readAll(fd, message, (size_t)kx_testKey.length) ||
        !readAll(fd, (char *)&length, sizeof length) || length < KX_LINK_MIN_MTU ||
        length > KX_LINK_MAX_MTU)
        return;
    size_t size = (size_t)length.get();
    kx_sendWithoutDelay(fd);
    for (int received = 1; readAll(fd, message, size); received++) {
        kx_int count = received;
        memcpy(message + offsetof(kx_test_link_header_t, received), &count, sizeof count);
        if (send(fd, message, size, MSG_NOSIGNAL) != (ssize_t)size)
            return;
    }
}

int main(int argc, char **argv) {
    int address;
    if (argc != 2 || !kx_resolve(argv[1], &address)) {
        fprintf(stderr, "usage: link_echo ADDRESS\n");
        return 1;
    }
    int listener = socket(AF_INET, SOCK_STREAM, 0), on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in local = kx_socketAddress(address, KX_TEST_PORT);
    if (bind(listener, (struct sockaddr *)&local, sizeof local) < 0 || listen(listener, 4) < 0) {
        perror("link_echo: listen");
        return 1;
    }
    printf("link_echo ready\n");
    fflush(stdout);
    for (;;) {
        int fd = accept(listener, 0, 0);
        if (fd < 0)
            continue;
        serve(fd);
        close(fd);
    }
}
