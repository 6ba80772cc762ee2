// The one receiver of rollcall broadcasts: a socket bound to 255.255.255.255:4004 (in the
// test bed the limited broadcast is routed to loopback). For each query it takes, it asks
// every kx switch's RollcallService to answer, in switch order. Answers leave in turns
// of a bounded size, one turn per millisecond, so that a client discovering a thousand
// switches is never flooded beyond its receive buffer; a switch the client missed answers
// again to its next query, since only an acknowledgement silences it.
#ifndef SWSIM_ROLLCALLHUB_H
#define SWSIM_ROLLCALLHUB_H

#include <string>
#include <vector>

#include "EventLoop.h"
#include "UdpSocket.h"

namespace swsim {

class RollcallService;

class RollcallHub {
public:
    explicit RollcallHub(EventLoop &loop) : loop_(loop), broadcast_(loop) {}

    // Adds a switch, after those added before; the first one opens the broadcast socket.
    bool add(RollcallService *service, std::string *error);

private:
    // The answers still owed to one client's query.
    struct Round {
        Address client;
        int port;
        int32_t instance;
        size_t next;  // the next switch to answer
    };

    void received(const std::string &data, size_t size, Address from, int fromPort);
    void pump();

    EventLoop &loop_;
    UdpSocket broadcast_;
    std::vector<RollcallService *> services_;
    std::vector<Round> rounds_;
    bool pumpScheduled_ = false;
};

}  // namespace swsim

#endif
