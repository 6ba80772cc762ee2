// UDP sockets for the tests.
#include "udp_endpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kxtest {

// Binds an IPv4 UDP socket and exchanges datagrams within time limits. receiveOne() waits for a
// single datagram; receive() and receiveUntilQuiet() call it in a loop against a deadline on the
// steady clock, which changes of the system time do not move. Running out of time is no error
// there: the caller gets the datagrams that came and must check how many there are.
UdpEndpoint::UdpEndpoint(const char *address, int port) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1, size = 1 << 20;
    // Without this option the kernel refuses to send to a broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Asks for 1 MiB, so that a burst has room to wait until the test reads it; the kernel may
    // grant less.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, address, &local.sin_addr);
    socklen_t length = sizeof local;
    // getsockname() overwrites local with the address really bound, so that a request for port 0
    // yields the port the kernel chose.
    if (fd < 0 || bind(fd, (struct sockaddr *)&local, sizeof local) < 0 ||
        getsockname(fd, (struct sockaddr *)&local, &length) < 0) {
        ADD_FAILURE() << "cannot bind a UDP socket to " << address << ":" << port << ": "
                      << strerror(errno);
        return;
    }
    boundPort = ntohs(local.sin_port);
}

UdpEndpoint::~UdpEndpoint() {
    if (fd >= 0)
        close(fd);
}

void UdpEndpoint::sendTo(const char *address, int port, const std::string &data) {
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, address, &to.sin_addr);
    ssize_t n = sendto(fd, data.data(), data.size(), 0, (struct sockaddr *)&to, sizeof to);
    EXPECT_EQ((ssize_t)data.size(), n) << "sending to " << address << ":" << port << ": "
                                       << strerror(errno);
}

bool UdpEndpoint::receiveOne(int waitMs, Datagram *datagram) {
    struct pollfd wait = {fd, POLLIN, 0};
    // poll ignores a negative descriptor and would merely sleep, so that case is turned away
    // first. A negative wait would mean forever to poll and is raised to 0.
    if (fd < 0 || poll(&wait, 1, waitMs < 0 ? 0 : waitMs) <= 0)
        return false;
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut short.
    char buffer[65536];
    struct sockaddr_in from;
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, (struct sockaddr *)&from, &length);
    // Only a negative result is a failure: 0 is an empty datagram, which is delivered like any
    // other.
    if (n < 0)
        return false;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    *datagram = Datagram{std::string(buffer, (size_t)n), text, ntohs(from.sin_port)};
    return true;
}

static int msLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = deadline - std::chrono::steady_clock::now();
    // The cast drops fractions, so less than a full millisecond counts as 0 and ends the loops
    // below.
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
}

std::vector<Datagram> UdpEndpoint::receive(size_t count, int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::vector<Datagram> received;
    Datagram datagram;
    // The count is tested first, so asking for none returns at once. The time left is computed
    // anew for the call and may by then have fallen below 0, which receiveOne() allows for.
    while (received.size() < count && msLeft(deadline) > 0 &&
           receiveOne(msLeft(deadline), &datagram))
        received.push_back(datagram);
    return received;
}

std::vector<Datagram> UdpEndpoint::receiveUntilQuiet(int quietMs, int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::vector<Datagram> received;
    Datagram datagram;
    // Each datagram starts the quiet period again, but never past the deadline: with quietMs 100
    // and 30 ms left, the wait is 30 ms.
    while (msLeft(deadline) > 0 && receiveOne(std::min(quietMs, msLeft(deadline)), &datagram))
        received.push_back(datagram);
    return received;
}

}  // namespace kxtest
