// Parsing of swsim's command line. One table lists the options: the parser looks each
// argument up in it, and the usage text takes its option lines from it.
#include "Options.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Command.h"

namespace swsim {

namespace {

// What parsing has gathered so far: --count and --base take effect together at the end.
struct Parsing {
    Options *options;
    // Kept as text until every argument is read, so the two may come in either order. Empty means
    // not given.
    std::string count, base;
    std::string *error;
};

bool switchOption(Parsing &p, const std::string &value) {
    std::string addressPart = value.substr(0, value.find(':'));
    Family family = Family::kx;
    Address address;
    if (!parseAddress(addressPart, &address)) {
        *p.error = "bad switch address '" + addressPart + "': expected a dotted quad like 127.0.0.2";
        return false;
    }
    if (addressPart.size() < value.size() &&
        !parseFamily(value.substr(addressPart.size() + 1), &family)) {
        *p.error = "bad switch family in '" + value + "': expected :kx or :jw";
        return false;
    }
    p.options->switches.push_back(defaultSwitchConfig(address, family));
    // checkSwitchAddresses quotes the origin when it rejects an address or finds it twice.
    p.options->switches.back().origin = "-s " + value;
    return true;
}

// Runs once after the last argument, so its switches follow those given with -s, wherever --count
// stood on the line.
bool countedSwitches(const std::string &count, const std::string &base, Options *options,
                     std::string *error) {
    char *end;
    long n = strtol(count.c_str(), &end, 10);
    // A count too large for long needs no errno check: strtol then returns the largest or smallest
    // long, which the range refuses.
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

// Only stores the value; countedSwitches checks it later. When the option is repeated, the last
// one counts.
bool setCount(Parsing &p, const std::string &value) {
    p.count = value;
    return true;
}

bool setBase(Parsing &p, const std::string &value) {
    p.base = value;
    return true;
}

// Options without a value share the handler signature and are passed an empty string.
bool setVerbose(Parsing &p, const std::string &) {
    p.options->verbose = true;
    return true;
}

bool setRecordDirectory(Parsing &p, const std::string &value) {
    p.options->recordDirectory = value;
    return true;
}

bool allowAnyAddress(Parsing &p, const std::string &) {
    p.options->allowAnyAddress = true;
    return true;
}

bool setControlPath(Parsing &p, const std::string &value) {
    p.options->controlPath = value;
    return true;
}

bool askForHelp(Parsing &p, const std::string &) {
    p.options->help = true;
    return true;
}

// One row of the table. Whether value is null also decides if parseOptions takes the next argument
// for the option. A handler that returns false must have set the message in Parsing first.
struct Option {
    const char *shortName;  // null when the option has none
    const char *longName;
    const char *value;      // what its value stands for; null when it takes none
    const char *help;       // null: the option shares the usage line of the next one
    bool (*apply)(Parsing &p, const std::string &value);
};

// The order matters to the usage text: a row with null help is printed in front of the row after
// it, so it must not come last, or its synopsis would be lost.
const Option optionTable[] = {
    {"-s", "--switch", "ADDR[:kx|:jw]", "emulate a switch with default state (repeatable)",
     switchOption},
    {nullptr, "--count", "N", nullptr, setCount},
    {nullptr, "--base", "ADDR", "emulate N kx switches at consecutive addresses from ADDR",
     setBase},
    {"-v", "--verbose", nullptr, "print one line per event", setVerbose},
    {nullptr, "--record", "DIR",
     "write every byte each connection received to\nDIR/<address>-<service>-<sequence>.bin",
     setRecordDirectory},
    {nullptr, "--allow-any-address", nullptr, "allow switch addresses outside 127.0.0.0/8",
     allowAnyAddress},
    {nullptr, "--control", "PATH", "take commands on a Unix-domain socket at PATH",
     setControlPath},
    {"-h", "--help", nullptr, "print this text", askForHelp},
};

// Compares the whole argument, so joined forms such as "--count=5" or "-vh" match no row and
// parseOptions reports them as unknown.
const Option *findOption(const std::string &name) {
    for (const Option &option : optionTable)
        if (name == option.longName || (option.shortName != nullptr && name == option.shortName))
            return &option;
    return nullptr;
}

// "-s, --switch ADDR[:kx|:jw]": how an option is written.
std::string synopsis(const Option &option) {
    std::string text = option.shortName != nullptr ? option.shortName + std::string(", ") : "";
    text += option.longName;
    if (option.value != nullptr)
        text += std::string(" ") + option.value;
    return text;
}

// The option lines of the usage text: synopsis, then the help from column 30 on, and
// each further line of help indented to that column.
std::string optionLines() {
    const size_t helpColumn = 30;
    std::string lines, line = "  ";
    for (const Option &option : optionTable) {
        line += synopsis(option);
        if (option.help == nullptr) {
            // The line is kept unfinished, and the next option's synopsis is appended to it.
            line += " ";
            continue;
        }
        // Capping the length at 28 leaves at least two blanks before the help and keeps the
        // subtraction from going below zero. The --switch line is exactly 28 characters long and
        // gets two blanks; the shared --count and --base line has 23 and gets seven.
        line += std::string(helpColumn - std::min(line.size(), helpColumn - 2), ' ');
        for (const char *c = option.help; *c != 0; c++)
            line += *c == '\n' ? "\n" + std::string(helpColumn, ' ') : std::string(1, *c);
        lines += line + "\n";
        line = "  ";
    }
    return lines;
}

// swsim --tell PATH [COMMAND ...]: the control client, which takes no other option.
bool tellOptions(int argc, const char *const *argv, Options *options, std::string *error) {
    if (argc < 3) {
        *error = "option --tell needs a value";
        return false;
    }
    options->tellPath = argv[2];
    // With just a path both ends of the range are equal and the list stays empty, which makes
    // tellSimulator read its commands from standard input.
    options->commands.assign(argv + 3, argv + argc);
    return true;
}

}  // namespace

std::string usageText() {
    return "usage: swsim [options] [scenario-file ...]\n" + optionLines() +
           "Prints \"swsim ready: N switches\" once listening; runs until SIGINT or SIGTERM.\n"
           "\n"
           "usage: swsim --tell PATH [COMMAND ...]\n"
           "  sends each COMMAND (or each line of standard input) to the swsim listening on\n"
           "  PATH and prints its replies; exits 0 when every reply begins with \"ok\".\n" +
           commandUsageLines();
}

bool parseOptions(int argc, const char *const *argv, Options *options, std::string *error) {
    // Recognised as the first argument only. The table has no row for --tell, so anywhere else it
    // is an unknown option.
    if (argc >= 2 && std::string(argv[1]) == "--tell")
        return tellOptions(argc, argv, options, error);
    Parsing p{options, "", "", error};
    for (int i = 1; i < argc; i++) {
        std::string argument = argv[i];
        const Option *option = findOption(argument);
        // A lone "-" passes this test and is taken as the name of a scenario file.
        if (option == nullptr && argument.size() > 1 && argument[0] == '-') {
            *error = "unknown option " + argument;
            return false;
        }
        if (option == nullptr) {
            options->scenarioFiles.push_back(argument);
            continue;
        }
        // Must come before the handler call below, which steps i onto the value without checking
        // argc again.
        if (option->value != nullptr && i + 1 >= argc) {
            *error = "option " + argument + " needs a value";
            return false;
        }
        if (!option->apply(p, option->value != nullptr ? argv[++i] : ""))
            return false;
    }
    // The two tests differ exactly when one of the pair was given without the other.
    if (p.count.empty() != p.base.empty()) {
        *error = "--count and --base go together";
        return false;
    }
    return p.count.empty() || countedSwitches(p.count, p.base, options, error);
}

}  // namespace swsim
