// Listening sockets of the emulated services.
#include "TcpListener.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BoundSocket.h"
#include "Log.h"

namespace swsim {

TcpListener::TcpListener(EventLoop &loop, Address address, int port, AcceptHandler onAccept)
    : loop_(loop), address_(address), port_(port), onAccept_(std::move(onAccept)) {}

TcpListener::~TcpListener() {
    close();
}

bool TcpListener::open(std::string *error) {
    int fd = boundSocket(SOCK_STREAM, address_, port_, error);
    if (fd < 0)
        return false;
    if (listen(fd, SOMAXCONN) < 0) {
        *error = "cannot listen on " + addressText(address_) + ":" + std::to_string(port_) +
                 ": " + strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    loop_.watch(fd_, EPOLLIN, [this](uint32_t) { acceptAll(); });
    return true;
}

void TcpListener::close() {
    if (fd_ < 0)
        return;
    loop_.unwatch(fd_);
    ::close(fd_);
    fd_ = -1;
}

static std::string peerText(const struct sockaddr_in &peer) {
    return addressText(ntohl(peer.sin_addr.s_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
}

void TcpListener::acceptAll() {
    while (fd_ >= 0) {
        struct sockaddr_in peer;
        socklen_t length = sizeof peer;
        int fd = accept4(fd_, (struct sockaddr *)&peer, &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            onAccept_(fd, peerText(peer));
            continue;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            Log::error("accept on %s:%d: %s", addressText(address_).c_str(), port_,
                       strerror(errno));
            pauseAccepting();
        }
        return;  // EAGAIN, or a connection that went away before it was taken
    }
}

// Out of descriptors: the pending connection stays queued, so stop watching for a moment
// instead of waking up for it again and again.
void TcpListener::pauseAccepting() {
    int fd = fd_;
    loop_.unwatch(fd);
    loop_.after(std::chrono::milliseconds(100), [this, fd] {
        if (fd_ == fd)
            loop_.watch(fd_, EPOLLIN, [this](uint32_t) { acceptAll(); });
    });
}

}  // namespace swsim
