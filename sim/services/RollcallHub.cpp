// Broadcast rollcall queries, handed to every kx switch in turn.
#include "RollcallHub.h"

#include "Log.h"
#include "RollcallService.h"
#include "kx_defines.h"

namespace swsim {

// Answers sent per turn, and the pause between turns.
const int answersPerTurn = 64;
const std::chrono::milliseconds turnPause(1);

const Address limitedBroadcast = 0xffffffff;
const Address thisHost = 0x7f000001;  // 127.0.0.1

bool RollcallHub::add(RollcallService *service, std::string *error) {
    if (!broadcast_.isOpen()) {
        auto onReceive = [this](const std::string &data, size_t size, Address from, int port) {
            received(data, size, from, port);
        };
        if (!broadcast_.open(limitedBroadcast, KX_ROLLCALL_PORT, onReceive, error))
            return false;
    }
    services_.push_back(service);
    return true;
}

void RollcallHub::received(const std::string &data, size_t size, Address from, int fromPort) {
    if (size != sizeof(kx_rollcall_message_t))
        return;
    const kx_rollcall_message_t &m = *(const kx_rollcall_message_t *)data.data();
    if (m.type != KX_ROLLCALL_REQUEST)
        return;
    // A broadcast on loopback carries the source 0.0.0.0: the client is on this host, and
    // its acknowledgements come from 127.0.0.1, so its answers go there.
    if (from == 0)
        from = thisHost;
    Log::event("rollcall query from %s:%d instance %d", addressText(from).c_str(), fromPort,
               (int)m.instance);
    // A client asking again starts its round over: whoever it has not acknowledged yet
    // answers once more.
    Round round{from, fromPort, m.instance, 0};
    bool replaced = false;
    for (Round &r : rounds_)
        if (r.client == from && r.port == fromPort) {
            r = round;
            replaced = true;
        }
    if (!replaced)
        rounds_.push_back(round);
    if (!pumpScheduled_)
        pump();
}

void RollcallHub::pump() {
    pumpScheduled_ = false;
    for (size_t i = 0; i < rounds_.size();) {
        Round &r = rounds_[i];
        for (int sent = 0; sent < answersPerTurn && r.next < services_.size(); r.next++)
            sent += services_[r.next]->answer(r.client, r.port, r.instance);
        if (r.next == services_.size())
            rounds_.erase(rounds_.begin() + (long)i);
        else
            i++;
    }
    if (!rounds_.empty()) {
        pumpScheduled_ = true;
        loop_.after(turnPause, [this] { pump(); });
    }
}

}  // namespace swsim
