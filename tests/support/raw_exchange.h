// One raw TCP exchange with a service, for tests that pin what a simulated switch sends
// on the wire: connect, send the request in one piece, read until the service ends the
// connection or falls silent.
//
//   Exchange e = exchange("127.0.0.2", KX_FLASH_PORT, request);
//   EXPECT_TRUE(e.ended);
//   EXPECT_BYTES_EQ(expectedText, e.text);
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

}  // namespace kxtest

#endif
