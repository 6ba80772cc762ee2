// A non-blocking TCP listening socket on one address and port, watched by the event
// loop; every accepted connection (non-blocking already) goes to the accept handler. It
// can be closed and opened again, so a switch can stop answering for a while.
#ifndef SWSIM_TCPLISTENER_H
#define SWSIM_TCPLISTENER_H

#include <functional>
#include <string>

#include "Address.h"
#include "EventLoop.h"

namespace swsim {

class TcpListener {
public:
    // fd: the accepted connection, now owned by the handler; peer: who connected.
    using AcceptHandler = std::function<void(int fd, const std::string &peer)>;

    TcpListener(EventLoop &loop, Address address, int port, AcceptHandler onAccept);
    ~TcpListener();
    TcpListener(const TcpListener &) = delete;
    TcpListener &operator=(const TcpListener &) = delete;

    // Binds and listens; false with a message naming the address and port otherwise.
    bool open(std::string *error);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    void acceptAll();
    void pauseAccepting();

    EventLoop &loop_;
    Address address_;
    int port_;
    AcceptHandler onAccept_;
    int fd_ = -1;
};

}  // namespace swsim

#endif
