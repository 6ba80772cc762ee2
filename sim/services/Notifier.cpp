// Notifications sent by the emulated kx switches.
#include "Notifier.h"

#include <cstring>

#include "Log.h"
#include "kx_defines.h"

namespace swsim {

// Decides whether a switch's registration wants an event, builds the fixed-size message and sends
// it from a socket bound to the switch's own address. send runs the checks in order and opens a
// socket only when something will go out. Types count from 1, so type 40 is looked up in word 1,
// bit 7.
bool selectsType(const NotifyRegistration &registration, int type) {
    if (!registration.registered || type < 1 || type > 64)
        return false;
    int word = (type - 1) / 32, bit = (type - 1) % 32;
    return (registration.types[word] >> bit) & 1;
}

std::string notifyMessage(const Switch &sw, const NotifyEvent &event) {
    kx_notify_message_t m;
    // Clears the padding too, since the struct is sent as raw bytes.
    memset(&m, 0, sizeof m);
    m.type = event.type;
    memcpy(m.ethernet_address, sw.ethernet().data(), sizeof m.ethernet_address);
    m.slot = event.slot;
    m.low = event.low;
    m.high = event.high;
    m.index = event.index;
    m.partType = event.partType;
    return std::string((const char *)&m, sizeof m);
}

UdpSocket *Notifier::socketOf(const Switch &sw, std::string *error) {
    // A reference into the map, so opening fills the entry itself. A failed open leaves it null,
    // and the next send tries again.
    std::unique_ptr<UdpSocket> &socket = sockets_[sw.address()];
    if (!socket) {
        socket.reset(new UdpSocket(loop_));
        if (!socket->open(sw.address(), 0, nullptr, error)) {
            socket.reset();
            return nullptr;
        }
    }
    return socket.get();
}

int Notifier::send(const Switch &sw, const NotifyEvent &event, std::string *why) {
    const NotifyRegistration &registration = sw.notify();
    if (sw.family() != Family::kx) {
        *why = "jw switches send no notifications";
        return 0;
    }
    if (!registration.registered) {
        *why = "no registration";
        return 0;
    }
    if (!selectsType(registration, event.type)) {
        *why = "type " + std::to_string(event.type) + " not selected";
        return 0;
    }
    UdpSocket *socket = socketOf(sw, why);
    if (socket == nullptr)
        return 0;
    std::string message = notifyMessage(sw, event);
    // The same bytes go out event.count times; nothing in them tells the copies apart.
    for (int i = 0; i < event.count; i++)
        socket->send(registration.address, registration.port, message);
    Log::event("%s notify type %d x%d to %s:%d", sw.name().c_str(), event.type, event.count,
               addressText(registration.address).c_str(), registration.port);
    return event.count;
}

}  // namespace swsim
