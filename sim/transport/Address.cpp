// Dotted-quad addresses of emulated switches.
#include "Address.h"

#include <arpa/inet.h>

namespace swsim {

bool parseAddress(const std::string &text, Address *address) {
    struct in_addr parsed;
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

std::string addressText(Address address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

bool isLoopback(Address address) {
    return (address >> 24) == 127;
}

uint32_t networkOrder(Address address) {
    return htonl(address);
}

Address fromNetworkOrder(uint32_t address) {
    return ntohl(address);
}

}  // namespace swsim
