// Raw TCP exchanges for the wire tests.
#include "raw_exchange.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "kx_net.h"
#include "scripted_peer.h"

namespace kxtest {

Exchange exchange(const char *address, int port, const std::string &request, int limitMs) {
    Exchange result;
    const char *step;
    int fd = kx_connect(ipv4(address), port, &step);
    // A result of 0 means that the connect failed; step then names the call to put in the message.
    if (fd == 0) {
        ADD_FAILURE() << step << " failed for " << address << ":" << port;
        return result;
    }
    kx_writeAll(fd, request.data(), (int)request.size());
    char chunk[4096];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        // The limit starts anew for each read, so it bounds a silence and not the whole exchange.
        // Running into it leaves ended false.
        if (poll(&p, 1, limitMs) <= 0)
            break;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            result.ended = true;
            break;
        }
        // text is empty only before the first append, so firstRead is set once: reads of 12 and 30
        // bytes give firstRead 12 and 42 bytes of text.
        if (result.text.empty())
            result.firstRead = (size_t)n;
        result.text.append(chunk, (size_t)n);
    }
    close(fd);
    return result;
}

RawConnection::RawConnection(const char *address, int port) {
    const char *step;
    fd = kx_connect(ipv4(address), port, &step);
    if (fd == 0) {
        error = errno;
        fd = -1;  // so that a send or read fails instead of touching descriptor 0
    }
}

RawConnection::~RawConnection() {
    if (fd >= 0)
        close(fd);
}

void RawConnection::send(const std::string &data) {
    // A fatal assertion returns only from this function, so the calling test goes on after a
    // failed send.
    ASSERT_EQ((int)data.size(), kx_writeAll(fd, data.data(), (int)data.size()));
}

std::string RawConnection::readUntilQuiet(int quietMs, bool *ended) {
    std::string received;
    *ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The quiet time restarts with each chunk, so a peer that keeps trickling bytes is stopped by
    // this deadline instead, with *ended still false.
    while (std::chrono::steady_clock::now() < deadline) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0)
            return received;
        char chunk[65536];
        // The :: is needed because the member read() hides the system call.
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0)
            ADD_FAILURE() << "the connection was reset, not ended: " << strerror(errno);
        if (n <= 0) {
            *ended = true;
            return received;
        }
        received.append(chunk, (size_t)n);
    }
    return received;
}

std::string RawConnection::read(size_t count) {
    std::string received;
    while (received.size() < count) {
        struct pollfd p = {fd, POLLIN, 0};
        char chunk[65536];
        ssize_t n = poll(&p, 1, 5000) > 0
                        ? ::read(fd, chunk, std::min(sizeof chunk, count - received.size()))
                        : 0;
        if (n <= 0)
            break;
        received.append(chunk, (size_t)n);
    }
    return received;
}

}  // namespace kxtest
