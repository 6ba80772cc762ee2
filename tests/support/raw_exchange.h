// Raw TCP connections to a service, for tests that pin what a simulated switch sends on
// the wire. exchange() is one whole exchange: connect, send the request in one piece,
// read until the service ends the connection or falls silent.
//
//   Exchange e = exchange("127.0.0.2", KX_FLASH_PORT, request);
//   EXPECT_TRUE(e.ended);
//   EXPECT_BYTES_EQ(expectedText, e.text);
//
// RawConnection stays open across several sends and reads, for tests that act in steps
// (half a request, a pause, the rest) or read a reply piece by piece.
#ifndef KXTEST_RAW_EXCHANGE_H
#define KXTEST_RAW_EXCHANGE_H

#include <cstddef>
#include <string>

namespace kxtest {

// What one raw connection got back.
struct Exchange {
    std::string text;      // every byte the service sent
    bool ended = false;    // the service closed (end of data or reset) within the limit
    size_t firstRead = 0;  // bytes in the first read
};

// Connects to address:port, sends request in one piece and reads until the service ends
// the connection or nothing arrives for limitMs. A failed connect fails the test.
Exchange exchange(const char *address, int port, const std::string &request, int limitMs = 3000);

// One client connection, made by the constructor and closed by the destructor. Every
// wait is bounded.
class RawConnection {
public:
    RawConnection(const char *address, int port);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return fd >= 0; }
    int connectError() const { return error; }  // errno of a failed connect, else 0

    // Sends all of data; anything less fails the test.
    void send(const std::string &data);

    // Reads until the service ends its side (*ended true) or quietMs pass without a byte
    // (*ended false); never longer than 5 s in all. A reset instead of a clean end of
    // data fails the test.
    std::string readUntilQuiet(int quietMs, bool *ended);

    // Exactly count bytes, or what came within 5 s.
    std::string read(size_t count);

private:
    int fd;
    int error = 0;
};

}  // namespace kxtest

#endif
