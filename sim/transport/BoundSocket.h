// The start of every socket of the emulated services: a non-blocking socket with address
// reuse on, bound to one address and port.
#ifndef SWSIM_BOUNDSOCKET_H
#define SWSIM_BOUNDSOCKET_H

#include <string>

#include "Address.h"

namespace swsim {

// type: SOCK_STREAM or SOCK_DGRAM; port 0 lets the system pick one. The descriptor, or
// -1 with a message naming the address and port ("cannot listen on 127.0.0.2:4002: ..."
// for a stream, "cannot bind udp 127.0.0.2:4004: ..." for datagrams).
int boundSocket(int type, Address address, int port, std::string *error);

}  // namespace swsim

#endif
