// What a scenario or the command line says about one emulated switch: its family, its
// initial state and its faults. Anything not given has a deterministic default derived
// from the switch's address, so two runs with the same input behave alike.
#ifndef SWSIM_SWITCHCONFIG_H
#define SWSIM_SWITCHCONFIG_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Address.h"
#include "Command.h"
#include "Fault.h"

namespace swsim {

enum class Family { kx, jw };

const char *familyName(Family family);
bool parseFamily(const std::string &text, Family *family);

// Service names, as used in fault lines, verbose output and record file names.
extern const char *const testPortService;
extern const char *const webService;
extern const char *const rollcallService;
extern const char *const flashLoaderService;
extern const char *const mcuLoaderService;

// A page of a kx switch's web server as a scenario gives it; it replaces the built-in page
// of its path, for GET and POST alike.
struct WebPage {
    enum Kind { html, raw, generated };
    Kind kind = html;
    std::string text;  // html: the body, sent after a status line and header; raw: the
                       // whole reply, exactly as given
    size_t size = 0;   // generated: the body's size, in numbered words
};

// A command the scenario schedules for the switch, run that long after swsim is ready.
struct ScheduledCommand {
    int delayMs = 0;
    Command command;
};

struct SwitchConfig {
    Address address = 0;
    Family family = Family::kx;
    std::string origin;  // where it was defined, for messages: "file:line" or "-s ADDR"

    std::string version;
    int uptime = 0;  // seconds at start (or for good, when frozen)
    bool uptimeFrozen = false;
    std::vector<int> extended;  // extended values, index 0 first
    int extendedCount = -1;     // count the switch states; -1: the number of values
    std::array<unsigned char, 6> ethernet{};
    int activePort = 0;

    int ports = 0;                 // ports whose counters the switch holds
    int claimPorts = -1;           // kx: numPorts stated in the reply; -1: ports
    std::map<int, uint64_t> good;  // counters given per port; the rest are defaults
    std::map<int, uint64_t> bad;
    std::map<int, int> badRoutes;  // jw

    int rebootDowntime = 0;  // seconds the test port refuses connections after reboot
    std::map<std::string, FaultList> faults;  // by service name
    std::map<int, std::string> cards;         // serial port -> microcontroller card type
    std::map<std::string, WebPage> pages;     // kx web server: by path
    std::vector<ScheduledCommand> script;     // `at` lines, in order
};

// A switch with every value at its default.
SwitchConfig defaultSwitchConfig(Address address, Family family);

// Defaults of values that depend on the port.
uint64_t defaultGoodCount(int port);

// Checks that the switches can be emulated together: at least one, no address twice,
// and, unless allowAnyAddress, every address inside 127.0.0.0/8 and none of its network
// or broadcast addresses.
bool checkSwitchAddresses(const std::vector<SwitchConfig> &switches, bool allowAnyAddress,
                          std::string *error);

}  // namespace swsim

#endif
