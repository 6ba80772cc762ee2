// A non-blocking UDP socket on one address and port, watched by the event loop. Every
// datagram that arrives goes to the receive handler; sends never block: a datagram the
// socket cannot take at once waits in a queue and leaves, in order, as soon as it can.
#ifndef SWSIM_UDPSOCKET_H
#define SWSIM_UDPSOCKET_H

#include <deque>
#include <functional>
#include <string>

#include "Address.h"
#include "EventLoop.h"

namespace swsim {

class UdpSocket {
public:
    // data: the datagram's bytes; size: its real length (more than data holds when it
    // was longer than the receive buffer); from, fromPort: the sender.
    using ReceiveHandler =
        std::function<void(const std::string &data, size_t size, Address from, int fromPort)>;

    explicit UdpSocket(EventLoop &loop) : loop_(loop) {}
    ~UdpSocket();
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    // Binds to address:port (port 0: the system picks one) with address reuse on;
    // false with a message naming the address and port otherwise.
    bool open(Address address, int port, ReceiveHandler onReceive, std::string *error);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int port() const { return port_; }  // the bound port

    void send(Address to, int toPort, const std::string &data);
    size_t queued() const { return queue_.size(); }

private:
    struct Datagram {
        Address to;
        int port;
        std::string data;
    };

    void handle(uint32_t events);
    void receiveAll();
    bool sendNow(const Datagram &datagram);  // false when the socket would block
    void flush();

    EventLoop &loop_;
    int fd_ = -1;
    Address address_ = 0;
    int port_ = 0;
    ReceiveHandler onReceive_;
    std::deque<Datagram> queue_;
};

}  // namespace swsim

#endif
