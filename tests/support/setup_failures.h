// Tweaks of a test's private network namespace that make a socket's set-up fail while
// they live: no route for the limited broadcast, or no free port for a bind to port 0.
#ifndef KXTEST_SETUP_FAILURES_H
#define KXTEST_SETUP_FAILURES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "temp_dir.h"
#include "udp_endpoint.h"

namespace kxtest {

// While it lives, the limited broadcast has no route in this test's namespace: a
// rollcall query cannot be sent.
class BroadcastRouteRemoved {
public:
    BroadcastRouteRemoved() { EXPECT_EQ(0, system("ip route del 255.255.255.255/32 dev lo")); }
    ~BroadcastRouteRemoved() { EXPECT_EQ(0, system("ip route add 255.255.255.255/32 dev lo")); }
};

// While it lives, only one port is left for sockets that bind to port 0 in this test's
// namespace, and it holds that port for UDP: such a bind fails.
class LastFreePortTaken {
public:
    LastFreePortTaken() : previous(readFile(range)) {
        EXPECT_TRUE(writeFile(range, "40000 40000"));
        holder.reset(new UdpEndpoint("0.0.0.0", 40000));
    }
    ~LastFreePortTaken() {
        holder.reset();
        writeFile(range, previous);
    }

private:
    const char *range = "/proc/sys/net/ipv4/ip_local_port_range";
    std::string previous;
    std::unique_ptr<UdpEndpoint> holder;
};

}  // namespace kxtest

#endif
