// The rollcall service of one emulated kx switch.
#include "RollcallService.h"

#include "Log.h"
#include "RollcallHub.h"
#include "kx_defines.h"

namespace swsim {

namespace {

// Answers rollcall queries for one switch and remembers which instance each client endpoint has
// acknowledged. Queries come either through received on the switch's own socket or from the hub
// calling answer, and both share the acknowledged_ map. The switch's faults are folded once, at
// construction, into bent_, which answer then applies without looking at the fault list again.
const int defaultWrongLength = 12;
const int defaultRepeats = 2;

uint64_t endpoint(Address address, int port) {
    // The address sits above the 16 port bits, so two clients on one host get separate keys.
    return ((uint64_t)address << 16) | (uint16_t)port;
}

// An 8-byte rollcall record, big-endian.
std::string rollcallBytes(int32_t type, int32_t instance) {
    kx_rollcall_message_t m;
    m.type = type;
    m.instance = instance;
    return std::string((const char *)&m, sizeof m);
}

}  // namespace

RollcallService::RollcallService(ServiceContext &context, Switch &sw)
    : context_(context), sw_(sw), bent_(bentBy(sw.faults(rollcallService))),
      socket_(context.loop), otherPort_(context.loop) {}

RollcallService::Bent RollcallService::bentBy(const FaultList &faults) {
    Bent bent;
    for (const Fault &fault : faults.all()) {
        switch (fault.kind) {
        case FaultKind::silent: bent.silent = true; break;
        case FaultKind::wrongInstance: bent.instanceOffset = 1; break;
        case FaultKind::wrongType: bent.type = KX_ROLLCALL_ACK; break;
        case FaultKind::wrongPort: bent.otherPort = true; break;
        case FaultKind::wrongLength:
            // A negative argument selects the default, while 0 is taken literally and gives an
            // empty datagram.
            bent.length = fault.argument >= 0 ? fault.argument : defaultWrongLength;
            break;
        case FaultKind::repeat:
            bent.repeats = fault.argument >= 0 ? fault.argument : defaultRepeats;
            bent.ignoresAcks = true;
            break;
        default: break;
        }
    }
    return bent;
}

bool RollcallService::start(std::string *error) {
    auto onReceive = [this](const std::string &data, size_t size, Address from, int port) {
        received(data, size, from, port);
    };
    if (!socket_.open(sw_.address(), KX_ROLLCALL_PORT, onReceive, error))
        return false;
    if (bent_.otherPort && !otherPort_.open(sw_.address(), 0, nullptr, error))
        return false;
    // Joined last, so the hub never calls answer on a service whose sockets failed to open.
    return context_.rollcall->add(this, error);
}

int RollcallService::answer(Address client, int clientPort, int32_t instance) {
    if (bent_.silent)
        return 0;
    auto acked = acknowledged_.find(endpoint(client, clientPort));
    // Only the same instance is silenced; a query with a new number from that client is answered
    // again.
    if (!bent_.ignoresAcks && acked != acknowledged_.end() && acked->second == instance)
        return 0;
    std::string reply = rollcallBytes(bent_.type, instance + bent_.instanceOffset);
    // Cuts or pads the 8-byte record: length 12 adds four zero bytes, length 4 leaves just the
    // type.
    reply.resize((size_t)bent_.length, '\0');
    UdpSocket &from = bent_.otherPort ? otherPort_ : socket_;
    for (int i = 0; i < bent_.repeats; i++)
        from.send(client, clientPort, reply);
    Log::event("%s rollcall answered %s:%d instance %d", sw_.name().c_str(),
               addressText(client).c_str(), clientPort, instance);
    // The hub counts this against its limit per turn, so repeated answers use up more of a turn.
    return bent_.repeats;
}

void RollcallService::received(const std::string &data, size_t size, Address from, int fromPort) {
    if (size != sizeof(kx_rollcall_message_t))
        return;
    const kx_rollcall_message_t &m = *(const kx_rollcall_message_t *)data.data();
    if (m.type == KX_ROLLCALL_REQUEST) {
        answer(from, fromPort, m.instance);
    } else if (m.type == KX_ROLLCALL_ACK) {
        // One instance is kept per endpoint, so a later acknowledgement replaces the earlier one.
        acknowledged_[endpoint(from, fromPort)] = m.instance;
        Log::event("%s rollcall acknowledged by %s:%d instance %d", sw_.name().c_str(),
                   addressText(from).c_str(), fromPort, (int)m.instance);
    }
}

}  // namespace swsim
