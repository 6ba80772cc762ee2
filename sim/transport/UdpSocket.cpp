// Non-blocking UDP sockets of the emulated services.
#include "UdpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BoundSocket.h"
#include "Log.h"
#include "kx_net.h"

namespace swsim {

// The largest datagram read whole; longer ones are cut, their real size still reported.
const size_t receiveLimit = 2048;

// Closing here takes the descriptor off the loop, whose watch callback captures this object and
// must not outlive it.
UdpSocket::~UdpSocket() {
    close();
}

bool UdpSocket::open(Address address, int port, ReceiveHandler onReceive, std::string *error) {
    int fd = boundSocket(SOCK_DGRAM, address, port, error);
    if (fd < 0)
        return false;
    struct sockaddr_in local;
    socklen_t length = sizeof local;
    // The message is built before ::close, which could overwrite the errno it reports.
    if (getsockname(fd, (struct sockaddr *)&local, &length) < 0) {
        *error = "cannot read the port of " + addressText(address) + ": " + strerror(errno);
        ::close(fd);
        return false;
    }
    // Members are set only once nothing more can fail, so a failed open stores no descriptor and
    // starts no watch.
    fd_ = fd;
    address_ = address;
    // The port is read back from the system because a request for port 0 gets a number known only
    // after binding.
    port_ = ntohs(local.sin_port);
    onReceive_ = std::move(onReceive);
    loop_.watch(fd_, EPOLLIN, [this](uint32_t events) { handle(events); });
    return true;
}

void UdpSocket::close() {
    if (fd_ < 0)
        return;
    // Unwatched while the descriptor is still valid; once closed, its number can be reused by
    // another socket. Datagrams still queued are dropped, and a second close does nothing.
    loop_.unwatch(fd_);
    ::close(fd_);
    fd_ = -1;
    queue_.clear();
}

void UdpSocket::handle(uint32_t events) {
    if (events & EPOLLOUT)
        flush();
    // An error waiting on the socket is taken off by recvfrom, so EPOLLERR leads to a read as
    // well.
    if (events & (EPOLLIN | EPOLLERR))
        receiveAll();
}

void UdpSocket::receiveAll() {
    char buffer[receiveLimit];
    // Reads until the socket is empty, testing fd_ each time because the handler may close this
    // socket.
    while (fd_ >= 0) {
        struct sockaddr_in from;
        socklen_t length = sizeof from;
        // With MSG_TRUNC the result is the datagram's real length: 3000 bytes give n = 3000 but
        // only 2048 in the buffer, hence the min below.
        ssize_t n = recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC, (struct sockaddr *)&from,
                             &length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0)
            continue;  // an error queued by an earlier send (say, port unreachable)
        std::string data(buffer, std::min((size_t)n, sizeof buffer));
        if (onReceive_)
            onReceive_(data, (size_t)n, fromNetworkOrder(from.sin_addr.s_addr),
                       ntohs(from.sin_port));
    }
}

// True means the datagram is finished with, sent or lost. A failed destination must not return
// false, or it would stay at the head of the queue and hold up the rest.
bool UdpSocket::sendNow(const Datagram &datagram) {
    struct sockaddr_in to = kx_socketAddress((int)networkOrder(datagram.to), datagram.port);
    for (;;) {
        ssize_t n = sendto(fd_, datagram.data.data(), datagram.data.size(), 0,
                           (struct sockaddr *)&to, sizeof to);
        if (n >= 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
            return false;
        // Nobody listening there, or an unroutable address: the datagram is lost, as it
        // would be on a network.
        Log::event("udp %s:%d send to %s:%d failed: %s", addressText(address_).c_str(), port_,
                   addressText(datagram.to).c_str(), datagram.port, strerror(errno));
        return true;
    }
}

void UdpSocket::send(Address to, int toPort, const std::string &data) {
    if (fd_ < 0)
        return;
    Datagram datagram{to, toPort, data};
    // Sent directly only when nothing waits; otherwise it would overtake earlier datagrams.
    if (queue_.empty() && sendNow(datagram))
        return;
    queue_.push_back(std::move(datagram));
    loop_.modify(fd_, EPOLLIN | EPOLLOUT);
}

void UdpSocket::flush() {
    while (!queue_.empty() && fd_ >= 0 && sendNow(queue_.front()))
        queue_.pop_front();
    // EPOLLOUT is dropped once the queue is empty, since an idle UDP socket is nearly always
    // writable and would keep waking the loop.
    if (queue_.empty() && fd_ >= 0)
        loop_.modify(fd_, EPOLLIN);
}

}  // namespace swsim
