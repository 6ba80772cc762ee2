// The flag table.
#include "flags.h"

#include <set>

#include "numbers.h"

namespace {

// Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:9742" gives host
// "::1" and port 9742. The settings are written only after both parts have passed.
bool setListenAddress(const std::string &value, Settings *s, std::string *error) {
    size_t colon = value.rfind(':');
    long port;
    // An empty host is accepted, as in the default ":9742".
    std::string host = colon == std::string::npos ? "" : value.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);  // an IPv6 address
    // The outer brackets are already gone, so a bracket still in the host is unmatched or
    // misplaced.
    if (colon == std::string::npos || !parseWhole(value.substr(colon + 1), 0, 65535, &port) ||
        host.find_first_of("[] ") != std::string::npos) {
        *error = "expected [HOST]:PORT";
        return false;
    }
    s->listenHost = host;
    s->listenPort = (int)port;
    return true;
}

bool setProbeTimeout(const std::string &value, Settings *s, std::string *error) {
    if (parseSeconds(value, 0.1, 3600, &s->probeTimeoutSeconds))
        return true;
    *error = "expected seconds from 0.1 to 3600";
    return false;
}

bool setProbeConcurrency(const std::string &value, Settings *s, std::string *error) {
    long n;
    if (parseWhole(value, 1, 1024, &n)) {
        s->probeConcurrency = (int)n;
        return true;
    }
    *error = "expected a number of probes from 1 to 1024";
    return false;
}

bool setDiscoveryInterval(const std::string &value, Settings *s, std::string *error) {
    if (parseSeconds(value, 1, 86400, &s->discoveryIntervalSeconds))
        return true;
    *error = "expected seconds from 1 to 86400";
    return false;
}

// The masks are parsed straight into the settings, but notify is set only when both are good and
// at least one bit is selected.
bool setNotify(const std::string &value, Settings *s, std::string *error) {
    size_t comma = value.find(',');
    if (comma == std::string::npos || !parseMask(value.substr(0, comma), &s->notifyTypes[0]) ||
        !parseMask(value.substr(comma + 1), &s->notifyTypes[1])) {
        *error = "expected LOW,HIGH: two hexadecimal masks of trap types 1-32 and 33-64";
        return false;
    }
    if (s->notifyTypes[0] == 0 && s->notifyTypes[1] == 0) {
        *error = "selects no trap type; leave --notify out to receive none";
        return false;
    }
    s->notify = true;
    return true;
}

bool setAllowedTargets(const std::string &value, Settings *s, std::string *error) {
    return s->allowedTargets.parse(value, error);
}

// Only notes the action. parseFlags() reads on, so a bad flag after --help is still an error, and
// of --help and --version the later one wins.
bool showHelp(const std::string &, Settings *s, std::string *) {
    s->action = Settings::Action::help;
    return true;
}

bool showVersion(const std::string &, Settings *s, std::string *) {
    s->action = Settings::Action::version;
    return true;
}

// One row describes a flag completely: parseFlags(), applyDefaults() and helpText() all work from
// it, so a new flag needs only a row and its apply function.
struct Flag {
    const char *name;          // without the leading --
    const char *argument;      // what the value is, for --help; null: the flag takes none
    const char *defaultValue;  // read like a given value before the command line; null: none
    const char *help;
    bool (*apply)(const std::string &value, Settings *settings, std::string *error);
};

// The order here is the order in the help. Default values go through the same apply functions as
// typed ones and must satisfy their checks, since applyDefaults() discards the error.
const Flag flags[] = {
    {"web.listen-address", "[HOST]:PORT", ":9742",
     "Address on which to serve /probe, /sd, /metrics and the status page.", setListenAddress},
    {"probe.timeout", "SECONDS", "10",
     "Longest a probe may take; a scrape's X-Prometheus-Scrape-Timeout-Seconds header, less "
     "half a second, lowers it.", setProbeTimeout},
    {"probe.concurrency", "N", "32",
     "Probes that run at once; one beyond them waits for a free place until its time-out, "
     "then gets 503.", setProbeConcurrency},
    {"discovery.interval", "SECONDS", "60",
     "A rollcall finds the switches at start and then this often, in the background.",
     setDiscoveryInterval},
    {"notify", "LOW,HIGH", nullptr,
     "Register for the trap types of these two hexadecimal masks (types 1-32, 33-64) on "
     "every discovered switch, count what arrives and print each notification.", setNotify},
    {"targets.allow", "CIDR[,CIDR...]", nullptr,
     "Probe only addresses in these blocks; others get 403. Default: any address.",
     setAllowedTargets},
    {"help", nullptr, nullptr, "Show this help and exit.", showHelp},
    {"version", nullptr, nullptr, "Show the version and exit.", showVersion},
};

// Matches whole names only, so abbreviations are unknown flags. The pointer returned is into the
// static table and stays valid.
const Flag *findFlag(const std::string &name) {
    for (const Flag &flag : flags)
        if (name == flag.name)
            return &flag;
    return nullptr;
}

// Calls apply directly, without noting the flags as given, so a flag with a default can still be
// set once on the command line.
void applyDefaults(Settings *settings) {
    std::string ignored;
    for (const Flag &flag : flags)
        if (flag.defaultValue != nullptr)
            flag.apply(flag.defaultValue, settings, &ignored);
}

// text broken into lines of at most 80 characters, each after six blanks.
std::string wrapped(const std::string &text) {
    const size_t width = 80, indent = 6;
    std::string out, line;
    size_t start = 0;
    while (start < text.size()) {
        size_t blank = text.find(' ', start);
        std::string word = text.substr(start, blank == std::string::npos ? blank : blank - start);
        // The 1 is the blank before the word. With a line of 70 characters, a word of 3 makes 6 +
        // 70 + 1 + 3 = 80 and fits, while a word of 4 starts a new line. A word too long for any
        // line is kept whole on its own.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = blank == std::string::npos ? text.size() : blank + 1;
    }
    // The loop writes a line only when the next word overflows it, so the last one is still
    // pending here.
    return out + std::string(indent, ' ') + line + "\n";
}

}  // namespace

// Starts from fresh settings and the defaults, then applies the flags from left to right. On
// failure *error is set, but the settings may hold the flags read so far and shouldn't be used.
bool parseFlags(int argc, char **argv, Settings *settings, std::string *error) {
    *settings = Settings();
    applyDefaults(settings);
    std::set<std::string> given;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        // Refuses words without the two dashes, and "--" alone.
        if (word.compare(0, 2, "--") != 0 || word.size() == 2) {
            *error = "unexpected argument '" + word + "'";
            return false;
        }
        size_t equals = word.find('=');
        // In "--notify=1,2" the equals sign is at 8, so the name is 8 - 2 = 6 characters long. The
        // dashes have been checked, so equals is at least 2 and the subtraction cannot wrap.
        std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
        const Flag *flag = findFlag(name);
        if (flag == nullptr) {
            *error = "unknown flag --" + name;
            return false;
        }
        // insert() reports false in second when the name is already in the set.
        if (!given.insert(name).second) {
            *error = "--" + name + " given twice";
            return false;
        }
        std::string value;
        // Tests for the equals sign rather than for a value, so "--help=" is refused too.
        if (flag->argument == nullptr && equals != std::string::npos) {
            *error = "--" + name + " takes no value";
            return false;
        }
        // Only the first equals sign splits the word; later ones belong to the value. "--name="
        // gives an empty value, which is left to apply to judge.
        if (flag->argument != nullptr && equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (flag->argument != nullptr) {
            if (i + 1 == argc) {
                *error = "--" + name + " needs a value: " + flag->argument;
                return false;
            }
            // Takes the next word whatever it looks like, even one that begins with dashes, and
            // steps past it so that the loop doesn't read it as a flag.
            value = argv[++i];
        }
        // The apply function leaves just the reason in *error, and the flag and value are put
        // before it: "bad --web.listen-address 'x': expected [HOST]:PORT".
        if (!flag->apply(value, settings, error)) {
            *error = "bad --" + name + " '" + value + "': " + *error;
            return false;
        }
    }
    return true;
}

// Builds the flag list from the table, heading each entry with the name and, if it takes one, the
// argument, as in "--notify=LOW,HIGH".
std::string helpText() {
    std::string text =
        "usage: kxexporter [flags]\n\n"
        "Prometheus exporter of kx and jw switches: /probe?target=HOST[&module=kx|jw] probes\n"
        "one switch, /sd lists the switches a rollcall found (HTTP service discovery),\n"
        "/metrics describes the exporter, / is a status page.\n\nFlags:\n";
    for (const Flag &flag : flags) {
        text += std::string("  --") + flag.name;
        if (flag.argument != nullptr)
            text += std::string("=") + flag.argument;
        std::string help = flag.help;
        // Added before wrapping, so that the default counts towards the line width like the rest
        // of the text.
        if (flag.defaultValue != nullptr)
            help += std::string(" Default: ") + flag.defaultValue + ".";
        text += "\n" + wrapped(help);
    }
    return text;
}
