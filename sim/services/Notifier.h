// The notifications of the emulated kx switches. A switch that holds a registration (the
// set-notify request: address, port, two type masks) sends one 32-byte notification per
// event whose type its masks select, from its own address (a port the system picks) to
// the registered address and port.
//
// Mask bits: trap type t from 1 to 32 is bit t - 1 (value 1 << (t - 1)) of the first
// mask, t from 33 to 64 is bit t - 33 of the second; no other type is ever selected.
#ifndef SWSIM_NOTIFIER_H
#define SWSIM_NOTIFIER_H

#include <map>
#include <memory>
#include <string>

#include "Command.h"
#include "EventLoop.h"
#include "Switch.h"
#include "UdpSocket.h"

namespace swsim {

bool selectsType(const NotifyRegistration &registration, int type);

// The 32-byte notification of an event on the switch: type, the switch's Ethernet
// address, two bytes of padding 0, slot, low, high, index and part type, big-endian.
std::string notifyMessage(const Switch &sw, const NotifyEvent &event);

class Notifier {
public:
    explicit Notifier(EventLoop &loop) : loop_(loop) {}

    // Sends event.count notifications of the event, if the switch's registration selects
    // its type. The number sent; when 0, *why says why nothing was sent.
    int send(const Switch &sw, const NotifyEvent &event, std::string *why);

private:
    UdpSocket *socketOf(const Switch &sw, std::string *error);

    EventLoop &loop_;
    std::map<Address, std::unique_ptr<UdpSocket>> sockets_;  // opened at a switch's first send
};

}  // namespace swsim

#endif
