// Common ground of the test-port client tests: a client whose connection and remembered
// address a test can look at, and a fixture that captures what the library prints.
#ifndef KXTEST_CLIENT_FIXTURE_H
#define KXTEST_CLIENT_FIXTURE_H

#include <gtest/gtest.h>

#include "hex.h"
#include "kx_TestClient.h"
#include "print_capture.h"
#include "scripted_peer.h"
#include "test_port.h"

namespace kxtest {

class ProbeClient : public kx_TestClient {
public:
    using kx_TestClient::kx_TestClient;
    int connection() const { return fd; }
    int address() const { return ipAddress; }
};

class ClientTest : public testing::Test {
protected:
    static constexpr const char *PEER = "127.0.0.2";
    PrintCapture printed;

    std::vector<std::string> lines() const { return printed.lines(); }
};

}  // namespace kxtest

#endif
