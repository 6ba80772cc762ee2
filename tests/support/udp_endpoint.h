// A UDP socket for tests that stand on either side of a datagram exchange: a receiver of
// notifications or rollcall answers, and a sender of queries or of datagrams of any
// length. Every wait is bounded; a socket that cannot be made or bound fails the test.
//
//   UdpEndpoint receiver;                     // 127.0.0.1, a port the system picks
//   ... tell a program to send to receiver.port() ...
//   std::vector<Datagram> got = receiver.receive(1, 2000);
//   EXPECT_BYTES_EQ(bytes("00 00 00 10 ..."), got.at(0).data);
#ifndef KXTEST_UDP_ENDPOINT_H
#define KXTEST_UDP_ENDPOINT_H

#include <string>
#include <vector>

namespace kxtest {

struct Datagram {
    std::string data;
    std::string from;  // the sender's address, dotted quad
    int fromPort;
};

class UdpEndpoint {
public:
    // Binds to address:port (port 0: the system picks); broadcast permission is on.
    explicit UdpEndpoint(const char *address = "127.0.0.1", int port = 0);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint &) = delete;
    UdpEndpoint &operator=(const UdpEndpoint &) = delete;

    int port() const { return boundPort; }

    void sendTo(const char *address, int port, const std::string &data);

    // The datagrams received until count of them arrived or limitMs passed.
    std::vector<Datagram> receive(size_t count, int limitMs);
    // The datagrams received until none came for quietMs (and at most limitMs in all).
    std::vector<Datagram> receiveUntilQuiet(int quietMs, int limitMs = 5000);

private:
    bool receiveOne(int waitMs, Datagram *datagram);

    int fd = -1;
    int boundPort = 0;
};

}  // namespace kxtest

#endif
