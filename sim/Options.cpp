// Parsing of swsim's command line.
#include "Options.h"

#include <climits>
#include <cstdlib>

namespace swsim {

// The command line is turned into an Options object in one of two modes: sending commands to a
// running simulator, or setting up switches and scenarios for a new one. Single switches are added
// as their option is met, while a counted range waits until the whole line is read because it
// needs two options. Parsing stops at the first error with a message, and options may by then be
// partly filled.
const char *const usageText =
    "usage: swsim [options] [scenario-file ...]\n"
    "  -s, --switch ADDR[:kx|:jw]  emulate a switch with default state (repeatable)\n"
    "  --count N --base ADDR       emulate N kx switches at consecutive addresses from ADDR\n"
    "  -v, --verbose               print one line per event\n"
    "  --record DIR                write every byte each connection received to\n"
    "                              DIR/<address>-<service>-<sequence>.bin\n"
    "  --allow-any-address         allow switch addresses outside 127.0.0.0/8\n"
    "  --control PATH              take commands on a Unix-domain socket at PATH\n"
    "  -h, --help                  print this text\n"
    "Prints \"swsim ready: N switches\" once listening; runs until SIGINT or SIGTERM.\n"
    "\n"
    "usage: swsim --tell PATH [COMMAND ...]\n"
    "  sends each COMMAND (or each line of standard input) to the swsim listening on\n"
    "  PATH and prints its replies; exits 0 when every reply begins with \"ok\".\n"
    "  notify ADDR TYPE [slot N] [low N] [high N] [index N] [part N] [count N]\n"
    "  bad-routes ADDR PORT|FIRST-LAST VALUE\n"
    "  registration ADDR\n";

namespace {

bool switchOption(const std::string &value, Options *options, std::string *error) {
    std::string addressPart = value.substr(0, value.find(':'));
    Family family = Family::kx;
    Address address;
    if (!parseAddress(addressPart, &address)) {
        *error = "bad switch address '" + addressPart + "': expected a dotted quad like 127.0.0.2";
        return false;
    }
    if (addressPart.size() < value.size() &&
        !parseFamily(value.substr(addressPart.size() + 1), &family)) {
        *error = "bad switch family in '" + value + "': expected :kx or :jw";
        return false;
    }
    options->switches.push_back(defaultSwitchConfig(address, family));
    // Keeps the option as typed with the switch, so its source can still be told later.
    options->switches.back().origin = "-s " + value;
    return true;
}

bool countedSwitches(const std::string &count, const std::string &base, Options *options,
                     std::string *error) {
    char *end;
    long n = strtol(count.c_str(), &end, 10);
    // A leftover character, as in "12x", fails the end check. A number too large for long comes
    // back from strtol as its limit, which the range check rejects.
    if (count.empty() || *end != 0 || n < 1 || n > 1000000) {
        *error = "bad --count '" + count + "': expected a number from 1 to 1000000";
        return false;
    }
    Address first;
    if (!parseAddress(base, &first)) {
        *error = "bad --base '" + base + "': expected a dotted quad like 127.0.1.1";
        return false;
    }
    if ((uint64_t)first + (uint64_t)n - 1 > UINT32_MAX) {
        *error = "--count " + count + " from " + base + " runs past 255.255.255.255";
        return false;
    }
    for (long i = 0; i < n; i++) {
        options->switches.push_back(defaultSwitchConfig(first + (Address)i, Family::kx));
        options->switches.back().origin = "--count " + count + " --base " + base;
    }
    return true;
}

}  // namespace

bool parseOptions(int argc, const char *const *argv, Options *options, std::string *error) {
    std::string count, base;
    // Recognised only as the first argument; anywhere else it is an unknown option.
    if (argc >= 2 && std::string(argv[1]) == "--tell") {
        if (argc < 3) {
            *error = "option --tell needs a value";
            return false;
        }
        options->tellPath = argv[2];
        // Everything after the path is a command, even words that look like options. With no more
        // arguments the list is empty.
        options->commands.assign(argv + 3, argv + argc);
        return true;
    }
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        bool takesValue = option == "-s" || option == "--switch" || option == "--count" ||
                          option == "--base" || option == "--record" || option == "--control";
        // Tested before any branch runs, so each ++i below has an argument to step to. The value
        // is taken as it stands, even if it begins with a dash.
        if (takesValue && i + 1 >= argc) {
            *error = "option " + option + " needs a value";
            return false;
        }
        if (option == "-s" || option == "--switch") {
            if (!switchOption(argv[++i], options, error))
                return false;
        } else if (option == "--count") {
            count = argv[++i];
        } else if (option == "--base") {
            base = argv[++i];
        } else if (option == "--record") {
            options->recordDirectory = argv[++i];
        } else if (option == "--control") {
            options->controlPath = argv[++i];
        } else if (option == "-v" || option == "--verbose") {
            options->verbose = true;
        } else if (option == "--allow-any-address") {
            options->allowAnyAddress = true;
        } else if (option == "-h" || option == "--help") {
            // Parsing goes on, so a bad option after this one still fails.
            options->help = true;
        } else if (option.size() > 1 && option[0] == '-') {
            *error = "unknown option " + option;
            return false;
        } else {
            // A lone "-" also lands here, since the branch above needs more than one character.
            options->scenarioFiles.push_back(option);
        }
    }
    // Checked after the loop so that the two may come in either order; if one is repeated, its
    // last value counts.
    if (count.empty() != base.empty()) {
        *error = "--count and --base go together";
        return false;
    }
    // Counted switches therefore follow those given with -s, wherever --count stood.
    return count.empty() || countedSwitches(count, base, options, error);
}

}  // namespace swsim
