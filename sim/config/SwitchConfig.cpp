// Defaults of an emulated switch.
#include "SwitchConfig.h"

#include <unordered_map>

namespace swsim {

// Supplies the names, defaults and joint checks that turn an address and a family into a switch to
// emulate. A default configuration depends on nothing but those two inputs, so callers can build
// one first and then override parts of it. The address check runs over the complete list, since
// duplicates can only be found once all sources have been merged.
const char *const testPortService = "test-port";
const char *const webService = "web";
const char *const rollcallService = "rollcall";
const char *const flashLoaderService = "flash-loader";
const char *const mcuLoaderService = "mcu-loader";

const char *familyName(Family family) {
    return family == Family::kx ? "kx" : "jw";
}

// Exact, lower-case names only; on failure *family keeps its value, so a caller's default
// survives.
bool parseFamily(const std::string &text, Family *family) {
    if (text == "kx")
        *family = Family::kx;
    else if (text == "jw")
        *family = Family::jw;
    else
        return false;
    return true;
}

// Grows with the port so that each has its own count: port 0 gives 1000, port 7 gives 8000.
uint64_t defaultGoodCount(int port) {
    return 1000 * (uint64_t)(port + 1);
}

SwitchConfig defaultSwitchConfig(Address address, Family family) {
    SwitchConfig config;
    config.address = address;
    config.family = family;
    config.version = std::string(family == Family::kx ? "KX" : "JW") +
                     " switch firmware 1.0 (swsim " + addressText(address) + ")";
    config.ethernet = {0x02,
                       0x00,
                       (unsigned char)(address >> 24),
                       (unsigned char)(address >> 16),
                       (unsigned char)(address >> 8),
                       (unsigned char)address};
    config.ports = family == Family::kx ? 8 : 16;
    config.cards[0] = "CHASSIS PRIMARY";
    config.cards[1] = "PX6G";
    return config;
}

bool checkSwitchAddresses(const std::vector<SwitchConfig> &switches, bool allowAnyAddress,
                          std::string *error) {
    if (switches.empty()) {
        *error = "no switches to emulate: give -s, --count or a scenario file";
        return false;
    }
    std::unordered_map<Address, const SwitchConfig *> seen;
    for (const SwitchConfig &sw : switches) {
        std::string where = addressText(sw.address) + " (" + sw.origin + ")";
        bool edge = sw.address == 0x7f000000 || sw.address == 0x7fffffff;
        if (!allowAnyAddress && (!isLoopback(sw.address) || edge)) {
            *error = where +
                     " is not a host address in 127.0.0.0/8; "
                     "use --allow-any-address to bind it anyway";
            return false;
        }
        // emplace leaves an existing entry alone, so on a duplicate it returns the earlier switch,
        // whose origin the message names.
        auto first = seen.emplace(sw.address, &sw);
        if (!first.second) {
            *error = where + " is already a switch (" + first.first->second->origin + ")";
            return false;
        }
    }
    return true;
}

}  // namespace swsim
