// Parsing of the commands that act on running switches.
#include "Command.h"

#include <climits>
#include <sstream>
#include <vector>

#include "Numbers.h"
#include "SwitchConfig.h"

namespace swsim {

namespace {

// Turns one text line into a Command, without acting on any switch. parseCommand splits the line
// into words, checks the command name and the address, then sets the kind and passes the words to
// the parser for that kind. Those parsers index the same word list, where word 0 is the name and
// word 1 the address. The first problem found ends the parse with false and a message in *error;
// the Command may then be partly filled and must not be used.
bool parseInt(const std::string &text, const std::string &what, int *value, std::string *error) {
    long long parsed;
    if (!parseNumber(text, INT_MIN, INT_MAX, &parsed)) {
        *error = "bad " + what + " '" + text + "': expected a 32-bit number";
        return false;
    }
    *value = (int)parsed;
    return true;
}

// The words after "notify ADDR TYPE": pairs of a field name and its value.
bool parseNotifyFields(const std::vector<std::string> &words, NotifyEvent *event,
                       std::string *error) {
    for (size_t i = 3; i < words.size(); i += 2) {
        const std::string &field = words[i];
        // The field name selects where its number is stored; null marks an unknown name. A new
        // field needs an entry here and in the messages that list the fields.
        int *value = field == "slot"    ? &event->slot
                     : field == "low"   ? &event->low
                     : field == "high"  ? &event->high
                     : field == "index" ? &event->index
                     : field == "part"  ? &event->partType
                     : field == "count" ? &event->count
                                        : nullptr;
        if (value == nullptr) {
            *error = "unknown notify field '" + field + "' (slot, low, high, index, part, count)";
            return false;
        }
        // An odd word left at the end is a field without a value; this check keeps words[i + 1]
        // inside the vector.
        if (i + 1 == words.size()) {
            *error = "notify field '" + field + "' needs a value";
            return false;
        }
        if (!parseInt(words[i + 1], field, value, error))
            return false;
    }
    // Checked after the loop, so it covers the final value of a repeated count as well as the
    // count the event started with when none was given.
    if (event->count < 1 || event->count > maxNotifyCount) {
        *error = "bad count " + std::to_string(event->count) + ": expected 1 to " +
                 std::to_string(maxNotifyCount);
        return false;
    }
    return true;
}

bool parseBadRoutes(const std::vector<std::string> &words, Command *command, std::string *error) {
    if (words.size() != 4) {
        *error = "expected 'bad-routes ADDR PORT VALUE'";
        return false;
    }
    if (!parsePortRange(words[2], &command->firstPort, &command->lastPort)) {
        *error = "bad port '" + words[2] + "': expected a port or a range like 0-23";
        return false;
    }
    // The value is held only to the range of an int.
    return parseInt(words[3], "bad-route count", &command->value, error);
}

// "fault ADDR test-port KIND [CODE]" or "fault ADDR test-port clear".
bool parseFault(const std::vector<std::string> &words, Command *command, std::string *error) {
    if (words.size() < 4 || words.size() > 5) {
        *error = "expected 'fault ADDR test-port KIND [CODE]' or 'fault ADDR test-port clear'";
        return false;
    }
    command->service = words[2];
    if (command->service != testPortService) {
        *error = "only test-port faults change while swsim runs, not " + words[2] + " faults";
        return false;
    }
    // "clear" is handled before parseFaultKind, so it is never looked up as a kind.
    command->clearFaults = words[3] == "clear";
    if (command->clearFaults) {
        if (words.size() == 4)
            return true;
        *error = "expected 'fault ADDR test-port clear'";
        return false;
    }
    if (!parseFaultKind(command->service, words[3], &command->fault, error))
        return false;
    // The kind is known only once parseFaultKind has filled in the fault, so this test has to
    // follow it.
    if (command->fault.kind == FaultKind::refuse) {
        *error = "refuse is decided when swsim starts: give it in a scenario";
        return false;
    }
    // Without a CODE word, faultCode keeps the value the Command came with.
    return words.size() == 4 || parseInt(words[4], "request code", &command->faultCode, error);
}

// Appended to the messages for an empty and an unknown command; keep it in step with the names
// parseCommand accepts.
const char *const commandNames = "(notify, bad-routes, registration, fault)";

}  // namespace

bool parseCommand(const std::string &line, Command *command, std::string *error) {
    std::istringstream splitter(line);
    std::vector<std::string> words;
    // Extraction skips runs of white space, so indentation and repeated blanks do not matter, and
    // a blank line yields no words.
    for (std::string word; splitter >> word;)
        words.push_back(word);
    if (words.empty()) {
        *error = std::string("empty command ") + commandNames;
        return false;
    }
    const std::string &name = words[0];
    // Rejecting unknown names here lets the code after the last branch assume "notify". A new
    // command needs its name here and a branch of its own below.
    if (name != "notify" && name != "bad-routes" && name != "registration" && name != "fault") {
        *error = "unknown command '" + name + "' " + commandNames;
        return false;
    }
    // The size test comes first so that words[1] is read only when it exists.
    if (words.size() < 2 || !parseAddress(words[1], &command->address)) {
        *error = name + " needs a switch address first, a dotted quad like 127.0.0.2";
        return false;
    }
    command->text = line;
    if (name == "registration") {
        command->kind = Command::Kind::registration;
        if (words.size() == 2)
            return true;
        *error = "expected 'registration ADDR'";
        return false;
    }
    if (name == "fault") {
        command->kind = Command::Kind::fault;
        return parseFault(words, command, error);
    }
    if (name == "bad-routes") {
        command->kind = Command::Kind::badRoutes;
        return parseBadRoutes(words, command, error);
    }
    command->kind = Command::Kind::notify;
    // Resets the event so that fields not named on the line get their defaults, even when the
    // caller reuses a Command.
    command->event = NotifyEvent();
    if (words.size() < 3) {
        *error = "expected 'notify ADDR TYPE [slot N] [low N] [high N] [index N] [part N] "
                 "[count N]'";
        return false;
    }
    // The type is parsed first, and a bad one stops the parse before the fields, so *error
    // describes the leftmost mistake of the two.
    return parseInt(words[2], "type", &command->event.type, error) &&
           parseNotifyFields(words, &command->event, error);
}

}  // namespace swsim
