// IPv4 addresses of emulated switches, held in host byte order so that consecutive
// switches are consecutive numbers.
#ifndef SWSIM_ADDRESS_H
#define SWSIM_ADDRESS_H

#include <cstdint>
#include <string>

namespace swsim {

using Address = uint32_t;

// Strict dotted-quad text ("127.0.0.2"); false for anything else, host names included.
bool parseAddress(const std::string &text, Address *address);
std::string addressText(Address address);
bool isLoopback(Address address);  // inside 127.0.0.0/8
uint32_t networkOrder(Address address);
Address fromNetworkOrder(uint32_t address);

}  // namespace swsim

#endif
