// Raw TCP exchanges for the wire tests.
#include "raw_exchange.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "kx_net.h"
#include "scripted_peer.h"

namespace kxtest {

Exchange exchange(const char *address, int port, const std::string &request, int limitMs) {
    Exchange result;
    const char *step;
    int fd = kx_connect(ipv4(address), port, &step);
    if (fd == 0) {
        ADD_FAILURE() << step << " failed for " << address << ":" << port;
        return result;
    }
    kx_writeAll(fd, request.data(), (int)request.size());
    char chunk[4096];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, limitMs) <= 0)
            break;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            result.ended = true;
            break;
        }
        if (result.text.empty())
            result.firstRead = (size_t)n;
        result.text.append(chunk, (size_t)n);
    }
    close(fd);
    return result;
}

}  // namespace kxtest
