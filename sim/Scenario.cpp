// Parsing of scenario files.
#include "Scenario.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Numbers.h"
#include "TestRequests.h"
#include "kx_defines.h"

namespace swsim {

namespace {

// Turns scenario text into SwitchConfig entries. A line loses its comment, is split into words and
// is looked up in a table of directives, whose functions change the switch begun by the latest
// `switch` line. Ports named by counter lines are set aside and checked when the block ends,
// because the port count may be given after them. The first error stops the parse and is reported
// with source name and line number, and the caller's list grows only if the whole text was
// accepted.
const int maxJwPorts = 10000;
const int maxDowntime = 86400;
// This bound also keeps the delay in milliseconds inside an int: 86400 s become 86,400,000 ms.
const double maxScheduledSeconds = 86400;

// ---- Words and numbers ------------------------------------------------------------------

// Cuts the comment off a line: '#' at its start or after a blank, unless escaped.
std::string withoutComment(const std::string &line) {
    for (size_t i = 0; i < line.size(); i++) {
        // The character after a backslash is stepped over, so `\#` stays in the line. The
        // backslash itself stays too, for unescaped() to remove later. A '#' inside a word, as in
        // `a#b`, starts no comment.
        if (line[i] == '\\')
            i++;
        else if (line[i] == '#' && (i == 0 || isspace((unsigned char)line[i - 1])))
            return line.substr(0, i);
    }
    return line;
}

std::string unescaped(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // `\n` becomes a newline and a backslash before another character yields that character,
        // so `\\` gives one backslash. A lone backslash at the end has nothing to escape and is
        // kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 'n' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string trimmed(const std::string &text) {
    // The carriage return is in the set because getline() cuts at the newline only and would leave
    // it on lines that end in CR LF.
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool parseCounter(const std::string &text, uint64_t *value) {
    // A bare `0x` is too short to count as hex. It is then read as decimal, stops at the x and is
    // refused below.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char *end;
    // strtoull() sets errno on overflow but does not reset it on success, so an older error would
    // make a good number fail.
    errno = 0;
    // The base is given outright, so a leading zero does not mean octal: `010` is ten.
    unsigned long long parsed = strtoull(text.c_str(), &end, hex ? 16 : 10);
    // The digit test is needed because strtoull() accepts a minus sign and wraps the value, which
    // would turn `-1` into the largest 64-bit number.
    if (text.empty() || *end != 0 || errno != 0 || !isdigit((unsigned char)text[0]))
        return false;
    *value = parsed;
    return true;
}

bool parseEthernet(const std::string &text, std::array<unsigned char, 6> *address) {
    unsigned parts[6];
    char end;
    // Six two-digit bytes and five colons make 17 characters, so short forms such as 1:2:3:4:5:6
    // are refused. The final %c would give a seventh conversion if something followed the last
    // byte, so a result of exactly 6 means the text was used up.
    if (text.size() != 17 || sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &parts[0], &parts[1],
                                    &parts[2], &parts[3], &parts[4], &parts[5], &end) != 6)
        return false;
    for (int i = 0; i < 6; i++)
        (*address)[i] = (unsigned char)parts[i];
    return true;
}

// ---- Directives -------------------------------------------------------------------------

// A port named by a counter line, checked against the switch's ports when its block ends.
struct PortReference {
    int port;
    int line;
};

// What a directive function works on. It holds references to locals of Parser::parseLine() and is
// valid only during that one call.
struct Context {
    SwitchConfig &sw;
    const std::vector<std::string> &args;  // the words after the directive
    // Unlike args, this keeps the blanks between words as they were written.
    const std::string &text;               // the rest of the line, unescaped
    int line;
    std::vector<PortReference> &ports;
    std::string *error;

    // Returns false so that a directive function can store its message and give up in one
    // statement.
    bool fail(const std::string &message) {
        *error = message;
        return false;
    }
    // Does not check i against the number of args. Callers rely on the directive's minimum, or
    // test the size themselves.
    bool number(size_t i, long long min, long long max, long long *value, const char *what) {
        if (parseNumber(args[i], min, max, value))
            return true;
        return fail("bad " + std::string(what) + " '" + args[i] + "': expected a number from " +
                    std::to_string(min) + " to " + std::to_string(max));
    }
};

// A directive whose one value is a number kept in an int field of the switch.
bool setNumber(Context &c, int SwitchConfig::*field, long long min, long long max,
               const char *what) {
    long long value;
    if (!c.number(0, min, max, &value, what))
        return false;
    // The cast loses nothing as long as the caller's min and max lie within int, as they do in the
    // calls here.
    c.sw.*field = (int)value;
    return true;
}

bool setVersion(Context &c) {
    // The length is counted after unescaping, so `\n` takes one character of the allowance, not
    // two.
    if (c.text.size() > KX_VERSION_LENGTH - 1)
        return c.fail("version text longer than 200 characters");
    c.sw.version = c.text;
    return true;
}

bool setUptime(Context &c) {
    long long seconds;
    if (!c.number(0, 0, INT_MAX, &seconds, "uptime"))
        return false;
    if (c.args.size() == 2 && c.args[1] != "frozen")
        return c.fail("uptime takes 'frozen' after the seconds, not '" + c.args[1] + "'");
    c.sw.uptime = (int)seconds;
    // Set on each uptime line, so a later one without `frozen` lets the uptime run again.
    c.sw.uptimeFrozen = c.args.size() == 2;
    return true;
}

bool setExtended(Context &c) {
    // A repeated line replaces the earlier values instead of adding to them, and a line without
    // values leaves the list empty.
    c.sw.extended.clear();
    for (size_t i = 0; i < c.args.size(); i++) {
        long long value;
        if (!c.number(i, INT_MIN, UINT_MAX, &value, "extended value"))
            return false;
        // The accepted range covers signed and unsigned notations of a 32-bit word. 4294967295 and
        // -1 both pass through uint32_t and end up as the int -1.
        c.sw.extended.push_back((int)(uint32_t)value);
    }
    return true;
}

bool setExtendedCount(Context &c) {
    return setNumber(c, &SwitchConfig::extendedCount, 0, INT_MAX, "extended count");
}

bool setEthernet(Context &c) {
    if (!parseEthernet(c.args[0], &c.sw.ethernet))
        return c.fail("bad Ethernet address '" + c.args[0] +
                      "': expected six hex bytes like 00:a0:c9:01:02:03");
    return true;
}

bool setActivePort(Context &c) {
    return setNumber(c, &SwitchConfig::activePort, INT_MIN, INT_MAX, "active port");
}

bool setPorts(Context &c) {
    int max = c.sw.family == Family::kx ? KX_MAX_PORTS : maxJwPorts;
    return setNumber(c, &SwitchConfig::ports, 0, max, "port count");
}

bool setClaimPorts(Context &c) {
    // The claim is bounded by int alone, not by the maximum that setPorts() applies, and
    // endSwitch() does not compare it with the real port count.
    return setNumber(c, &SwitchConfig::claimPorts, 0, INT_MAX, "claimed port count");
}

bool portRange(Context &c, int *first, int *last) {
    if (!parsePortRange(c.args[0], first, last))
        return c.fail("bad port '" + c.args[0] + "': expected a port or a range like 0-23");
    // Recorded, not checked, since a `ports` line may still follow in the block. The last port
    // stands for the whole range: `0-23` records 23, which needs at least 24 ports.
    c.ports.push_back(PortReference{*last, c.line});
    return true;
}

bool setCounters(Context &c, std::map<int, uint64_t> *counters) {
    int first, last;
    uint64_t value;
    if (!portRange(c, &first, &last))
        return false;
    if (!parseCounter(c.args[1], &value))
        return c.fail("bad counter '" + c.args[1] +
                      "': expected a 64-bit number, decimal or 0x hex");
    // Later lines overwrite earlier ones port by port, so `good 0-23 5` followed by `good 3 9`
    // leaves port 3 at 9 and the others at 5.
    for (int port = first; port <= last; port++)
        (*counters)[port] = value;
    return true;
}

bool setGood(Context &c) {
    return setCounters(c, &c.sw.good);
}
bool setBad(Context &c) {
    return setCounters(c, &c.sw.bad);
}

bool setBadRoutes(Context &c) {
    int first, last;
    long long value;
    // Unlike the 64-bit packet counters, this count is an int and may be negative.
    if (!portRange(c, &first, &last) || !c.number(1, INT_MIN, INT_MAX, &value, "bad-route count"))
        return false;
    for (int port = first; port <= last; port++)
        c.sw.badRoutes[port] = (int)value;
    return true;
}

bool setRebootDowntime(Context &c) {
    return setNumber(c, &SwitchConfig::rebootDowntime, 0, maxDowntime, "downtime");
}

// Which services a jw switch lacks, with the complaint for a fault line naming one.
const char *missingOnJw(const std::string &service) {
    if (service == rollcallService)
        return "jw switches do not answer rollcall";
    if (service == webService)
        return "jw switches have no web server";
    if (service == flashLoaderService || service == mcuLoaderService)
        return "jw switches have no loaders";
    // Null means the service has no complaint against it. Unknown names would land here as well,
    // but addFault() has refused them before it asks.
    return nullptr;
}

bool addFault(Context &c) {
    // Checked first, so that only known service names become keys of the fault map below.
    if (!hasFaults(c.args[0]))
        return c.fail("unknown service '" + c.args[0] + "' (known: " + testPortService + ", " +
                      rollcallService + ", " + webService + ", " + flashLoaderService + ", " +
                      mcuLoaderService + ")");
    Fault fault;
    if (!parseFaultKind(c.args[0], c.args[1], &fault, c.error))
        return false;
    const char *missing = missingOnJw(c.args[0]);
    // The complaint is looked up for both families but counts only when the switch is not kx.
    if (c.sw.family != Family::kx && missing != nullptr)
        return c.fail(missing);
    if (c.args.size() == 3 && c.args[0] != testPortService)
        return c.fail("a request code applies to test-port faults only");
    if (c.args.size() == 3) {
        long long code;
        // The code is tied to the fault after the family is known to have the service, and the
        // family is passed along with it.
        if (!c.number(2, 0, INT_MAX, &code, "request code") ||
            !tieFaultToCode(c.sw.family, (int)code, &fault, c.error))
            return false;
    }
    // Indexing creates the service's list on its first fault; later fault lines add to the same
    // list.
    c.sw.faults[c.args[0]].add(fault);
    return true;
}

bool setCard(Context &c) {
    long long port;
    if (!c.number(0, 0, INT_MAX, &port, "serial port"))
        return false;
    // The type is the rest of the line after the port number, blanks inside it included: `card 2
    // abc def` stores "abc def" for port 2.
    std::string type = trimmed(c.text.substr(c.text.find_first_of(" \t")));
    // `none` takes away an entry already present for that port; if there is none, erase() does
    // nothing.
    if (type == "none")
        c.sw.cards.erase((int)port);
    else
        c.sw.cards[(int)port] = type;
    return true;
}

// ---- Web pages --------------------------------------------------------------------------

const long long maxGeneratedPage = 1LL << 30;

// The page of the path in args[0], which must be absolute; its text is the rest of the line.
bool setPage(Context &c, WebPage::Kind kind) {
    const std::string &path = c.args[0];
    if (path[0] != '/')
        return c.fail("bad page path '" + path + "': expected one starting with /");
    WebPage page;
    page.kind = kind;
    // With a path and nothing after it there is no gap, and the page is stored with empty text.
    size_t gap = c.text.find_first_of(" \t");
    if (gap != std::string::npos)
        page.text = trimmed(c.text.substr(gap));
    // Replaces whatever page the path had, of whichever kind, so the last line for a path wins.
    c.sw.pages[path] = page;
    return true;
}

bool setHtmlPage(Context &c) {
    return setPage(c, WebPage::html);
}
bool setRawReply(Context &c) {
    return setPage(c, WebPage::raw);
}

bool setGeneratedPage(Context &c) {
    long long size;
    // The size is validated before setPage() runs, so a bad number stores no page.
    if (!c.number(1, 0, maxGeneratedPage, &size, "page size") || !setPage(c, WebPage::generated))
        return false;
    WebPage &page = c.sw.pages[c.args[0]];
    // setPage() took the rest of the line as the page's text, which here is the size: `page-size
    // /big 5000` would keep "5000" as content.
    page.text.clear();
    page.size = (size_t)size;
    return true;
}

// `at SECONDS COMMAND ...`: a notify or bad-routes command for this switch, run that long
// after swsim is ready.
bool addScheduled(Context &c) {
    char *end;
    double seconds = strtod(c.args[0].c_str(), &end);
    // The text must be consumed whole and begin with a digit, which turns away signs, `.5`, `inf`
    // and `nan`.
    if (*end != 0 || !isdigit((unsigned char)c.args[0][0]) || !(seconds <= maxScheduledSeconds))
        return c.fail("bad time '" + c.args[0] + "': expected seconds from 0 to 86400");
    const std::string &name = c.args[1];
    if (name != "notify" && name != "bad-routes")
        return c.fail("only notify and bad-routes can be scheduled, not '" + name + "'");
    std::string line = name + " " + addressText(c.sw.address);
    for (size_t i = 2; i < c.args.size(); i++)
        line += " " + c.args[i];
    ScheduledCommand scheduled;
    // Adding 0.5 rounds to the nearest millisecond, where the cast alone would cut: 0.0126 s is
    // 12.6 ms and becomes 13.
    scheduled.delayMs = (int)(seconds * 1000 + 0.5);
    if (!parseCommand(line, &scheduled.command, c.error))
        return false;
    Family needed = name == "notify" ? Family::kx : Family::jw;
    if (c.sw.family != needed)
        return c.fail("'" + name + "' applies to " + familyName(needed) + " switches only");
    // The command's ports get the same check at the end of the block as those of counter lines.
    if (name == "bad-routes")
        c.ports.push_back(PortReference{scheduled.command.lastPort, c.line});
    c.sw.script.push_back(scheduled);
    return true;
}

struct Directive {
    const char *name;
    // Limits on the words after the name. parseLine() enforces them before apply runs, which is
    // why the functions index args up to the minimum without looking at its size.
    size_t minArgs, maxArgs;
    const char *onlyFamily;  // "kx", "jw" or null for both
    bool (*apply)(Context &c);
};

// A new directive needs a row here and a function taking a Context. `switch` has no row because
// parseLine() handles it before the lookup.
const Directive directives[] = {
    {"version", 1, 999, nullptr, setVersion},
    {"uptime", 1, 2, nullptr, setUptime},
    {"extended", 0, 999, nullptr, setExtended},
    {"extended-count", 1, 1, nullptr, setExtendedCount},
    {"ethernet", 1, 1, nullptr, setEthernet},
    {"active-port", 1, 1, nullptr, setActivePort},
    {"ports", 1, 1, nullptr, setPorts},
    {"claim-ports", 1, 1, "kx", setClaimPorts},
    {"good", 2, 2, nullptr, setGood},
    {"bad", 2, 2, nullptr, setBad},
    {"bad-routes", 2, 2, "jw", setBadRoutes},
    {"reboot-downtime", 1, 1, nullptr, setRebootDowntime},
    {"fault", 2, 3, nullptr, addFault},
    {"card", 2, 999, nullptr, setCard},
    {"page", 1, 999, "kx", setHtmlPage},
    {"reply", 1, 999, "kx", setRawReply},
    {"page-size", 2, 2, "kx", setGeneratedPage},
    {"at", 2, 999, nullptr, addScheduled},
};

const Directive *findDirective(const std::string &name) {
    for (const Directive &directive : directives)
        if (name == directive.name)
            return &directive;
    return nullptr;
}

// ---- The parser -------------------------------------------------------------------------

class Parser {
public:
    Parser(const std::string &sourceName, std::vector<SwitchConfig> *switches)
        : sourceName_(sourceName), switches_(switches) {}

    // The line number and the collected switches are not reset, so each text gets a Parser of its
    // own.
    bool parse(const std::string &text, std::string *error);

private:
    bool parseLine(const std::string &raw, std::string *message);
    bool startSwitch(const std::vector<std::string> &args, std::string *message);
    bool endSwitch(std::string *message);

    std::string sourceName_;
    std::vector<SwitchConfig> *switches_;
    // Switches read so far. The last one is the open block that directives change.
    std::vector<SwitchConfig> parsed_;
    // Ports named in the open block; endSwitch() empties the list.
    std::vector<PortReference> ports_;
    int line_ = 0;
    int errorLine_ = 0;  // the line an error message names
};

bool Parser::parse(const std::string &text, std::string *error) {
    std::istringstream lines(text);
    std::string raw, message;
    bool parsed = true;
    while (parsed && std::getline(lines, raw)) {
        // Both numbers move together here. Only endSwitch() sets errorLine_ back, to blame an
        // earlier line.
        errorLine_ = ++line_;
        parsed = parseLine(raw, &message);
    }
    // No further `switch` line closes the last block, so its ports are checked here.
    if (parsed)
        parsed = endSwitch(&message);
    if (!parsed) {
        *error = sourceName_ + ":" + std::to_string(errorLine_) + ": " + message;
        return false;
    }
    // Reached only when the whole text is good, so a failed parse leaves the caller's list as it
    // was. New switches go after those already there.
    switches_->insert(switches_->end(), parsed_.begin(), parsed_.end());
    return true;
}

bool Parser::parseLine(const std::string &raw, std::string *message) {
    // The comment must go before unescaping, since afterwards an escaped '#' would look like the
    // start of one.
    std::string line = trimmed(withoutComment(raw));
    std::istringstream splitter(line);
    std::vector<std::string> words;
    for (std::string word; splitter >> word;)
        words.push_back(unescaped(word));
    if (words.empty())
        return true;
    std::vector<std::string> args(words.begin() + 1, words.end());
    // Handled ahead of the table because it opens a block, while a directive needs one to be open.
    if (words[0] == "switch")
        return startSwitch(args, message);
    const Directive *directive = findDirective(words[0]);
    if (directive == nullptr) {
        *message = "unknown directive '" + words[0] + "'";
        return false;
    }
    if (parsed_.empty()) {
        *message = "'" + words[0] + "' before the first switch line";
        return false;
    }
    SwitchConfig &sw = parsed_.back();
    if (args.size() < directive->minArgs || args.size() > directive->maxArgs) {
        *message = "wrong number of values for '" + words[0] + "'";
        return false;
    }
    // One side is made a std::string so that the texts are compared and not two pointers.
    if (directive->onlyFamily != nullptr &&
        directive->onlyFamily != std::string(familyName(sw.family))) {
        *message = "'" + words[0] + "' applies to " + directive->onlyFamily + " switches only";
        return false;
    }
    // Cut from the line and not joined from args, which lose the spacing: with two blanks between
    // A and B, `version A  B` keeps both blanks.
    std::string text = unescaped(trimmed(line.substr(words[0].size())));
    Context context{sw, args, text, line_, ports_, message};
    return directive->apply(context);
}

bool Parser::startSwitch(const std::vector<std::string> &args, std::string *message) {
    // The previous block is closed first, so a bad port in it is reported before a mistake in this
    // line.
    if (!endSwitch(message))
        return false;
    Address address;
    Family family = Family::kx;
    if (args.empty() || args.size() > 2) {
        *message = "expected 'switch ADDRESS [kx|jw]'";
        return false;
    }
    if (!parseAddress(args[0], &address)) {
        *message = "bad address '" + args[0] + "': expected a dotted quad like 127.0.0.2";
        return false;
    }
    if (args.size() == 2 && !parseFamily(args[1], &family)) {
        *message = "unknown switch family '" + args[1] + "' (kx or jw)";
        return false;
    }
    parsed_.push_back(defaultSwitchConfig(address, family));
    // Remembers where the block began, in the form source:line.
    parsed_.back().origin = sourceName_ + ":" + std::to_string(line_);
    return true;
}

// Checks what could only be checked once the whole block was read.
bool Parser::endSwitch(std::string *message) {
    // Nothing is open at the first `switch` line, or at the end of a text without switches.
    if (parsed_.empty())
        return true;
    const SwitchConfig &sw = parsed_.back();
    int held = sw.family == Family::kx ? std::min(sw.ports, KX_MAX_PORTS) : sw.ports;
    for (const PortReference &reference : ports_) {
        // Ports count from 0, so with 24 ports 23 passes and 24 is refused.
        if (reference.port >= held) {
            // The message should name the line with the port, not the later line at which the
            // block happened to end.
            errorLine_ = reference.line;
            *message = "port " + std::to_string(reference.port) + " is beyond the switch's " +
                       std::to_string(held) + " ports";
            return false;
        }
    }
    // Otherwise the next switch would be checked against this one's references.
    ports_.clear();
    return true;
}

}  // namespace

bool parseScenario(const std::string &text, const std::string &sourceName,
                   std::vector<SwitchConfig> *switches, std::string *error) {
    Parser parser(sourceName, switches);
    return parser.parse(text, error);
}

bool loadScenarioFile(const std::string &path, std::vector<SwitchConfig> *switches,
                      std::string *error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read scenario file " + path;
        return false;
    }
    std::ostringstream text;
    // Inserting an empty file's buffer marks the stream as failed, but str() still returns an
    // empty string, so an empty file loads as no switches.
    text << file.rdbuf();
    return parseScenario(text.str(), path, switches, error);
}

}  // namespace swsim
