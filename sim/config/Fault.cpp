// Fault modes of the emulated services.
#include "Fault.h"

#include <cstdlib>

#include "SwitchConfig.h"

namespace swsim {

namespace {

// One row of the fault table: a kind as one service knows it. The same kind can have a row for
// several services, each with its own largest argument.
struct KindName {
    FaultKind kind;
    const char *name;
    const char *service;
    int maxArgument;  // the largest N of KIND=N; -1 when the kind takes no value
    const char *argumentIs;  // what N counts, for messages
};

// The largest rollcall answer wrong-length=N may ask for.
const int maxRollcallBytes = 1024;
// The most answers per query repeat=N may ask for.
const int maxRepeats = 100;

// The faults that cut a connection at a byte count, known to every TCP service.
#define CUTS(service)                                                                       \
    {FaultKind::closeAfterReceived, "close-after-received", service, maxFaultPoint, byteCount}, \
    {FaultKind::stallAfterReceived, "stall-after-received", service, maxFaultPoint, byteCount}, \
    {FaultKind::closeAfterSent, "close-after-sent", service, maxFaultPoint, byteCount},         \
    {FaultKind::stallAfterSent, "stall-after-sent", service, maxFaultPoint, byteCount}

// The CUTS macro above uses this name, but is expanded only inside kindNames, so it is enough that
// the constant comes before that table.
const char *const byteCount = "a byte count";

// Drives parsing, the lists in error messages and the text of a fault. Row order is the order
// kindList shows. A kind needs the same name in all its rows, since findKind returns the first one
// whatever the service.
const KindName kindNames[] = {
    {FaultKind::refuse, "refuse", testPortService, -1, nullptr},
    {FaultKind::closeAfterKey, "close-after-key", testPortService, -1, nullptr},
    {FaultKind::closeBeforeReply, "close-before-reply", testPortService, -1, nullptr},
    {FaultKind::closeMidReply, "close-mid-reply", testPortService, -1, nullptr},
    {FaultKind::wrongLength, "wrong-length", testPortService, maxFaultBytes, byteCount},
    {FaultKind::extraBytes, "extra-bytes", testPortService, maxFaultBytes, byteCount},
    {FaultKind::stall, "stall", testPortService, -1, nullptr},
    {FaultKind::silent, "silent", rollcallService, -1, nullptr},
    {FaultKind::wrongInstance, "wrong-instance", rollcallService, -1, nullptr},
    {FaultKind::wrongType, "wrong-type", rollcallService, -1, nullptr},
    {FaultKind::wrongPort, "wrong-port", rollcallService, -1, nullptr},
    {FaultKind::wrongLength, "wrong-length", rollcallService, maxRollcallBytes, byteCount},
    {FaultKind::repeat, "repeat", rollcallService, maxRepeats, "a number of answers"},
    CUTS(testPortService),
    {FaultKind::refuse, "refuse", webService, -1, nullptr},
    {FaultKind::closeBeforeReply, "close-before-reply", webService, -1, nullptr},
    {FaultKind::stall, "stall", webService, -1, nullptr},
    CUTS(webService),
    {FaultKind::refuse, "refuse", flashLoaderService, -1, nullptr},
    {FaultKind::closeAfterKey, "close-after-key", flashLoaderService, -1, nullptr},
    {FaultKind::closeMidImage, "close-mid-image", flashLoaderService, -1, nullptr},
    {FaultKind::stall, "stall", flashLoaderService, -1, nullptr},
    {FaultKind::splitText, "split-text", flashLoaderService, maxFaultBytes, byteCount},
    CUTS(flashLoaderService),
    {FaultKind::refuse, "refuse", mcuLoaderService, -1, nullptr},
    {FaultKind::closeAfterKey, "close-after-key", mcuLoaderService, -1, nullptr},
    {FaultKind::closeMidImage, "close-mid-image", mcuLoaderService, -1, nullptr},
    {FaultKind::stall, "stall", mcuLoaderService, -1, nullptr},
    {FaultKind::splitText, "split-text", mcuLoaderService, maxFaultBytes, byteCount},
    CUTS(mcuLoaderService),
};

// Returns null for a kind without a row. Fault::text uses the result unchecked, so every kind a
// fault may hold needs a row in the table.
const KindName *findKind(FaultKind kind) {
    for (const KindName &entry : kindNames)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

// The number N of KIND=N: 0 to max.
bool parseCount(const std::string &text, int max, int *value) {
    // Nine digits at most keep the number within a 32-bit int, so atoi cannot overflow. Leading
    // zeros count towards the nine. Signs and blanks are refused, and an empty text covers
    // "KIND=".
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::atoi(text.c_str());
    // The value is stored before this test, so a number over the limit is left in *value even
    // though the result is false.
    return *value <= max;
}

// "refuse, close-after-key, ..., wrong-length[=N]": the kinds of one service.
std::string kindList(const std::string &service) {
    std::string list;
    for (const KindName &entry : kindNames) {
        if (service != entry.service)
            continue;
        list += list.empty() ? "" : ", ";
        list += entry.name;
        list += entry.maxArgument >= 0 ? "[=N]" : "";
    }
    return list;
}

}  // namespace

// Writes a fault in its configuration form, such as "wrong-length=5 2" for argument 5 and code 2.
// An argument of -1 means no value was given, while 0 is a real value and prints as "=0".
std::string Fault::text() const {
    std::string text = findKind(kind)->name;
    if (argument >= 0)
        text += "=" + std::to_string(argument);
    if (code != anyCode)
        text += " " + std::to_string(code);
    return text;
}

// The two kinds that count received bytes belong here because their point can be reached before a
// request is complete, so no code is known yet. Those counting sent bytes do not.
bool Fault::actsBeforeRequest() const {
    return kind == FaultKind::refuse || kind == FaultKind::closeAfterKey ||
           kind == FaultKind::closeAfterReceived || kind == FaultKind::stallAfterReceived;
}

bool Fault::cutsBytes() const {
    return kind == FaultKind::closeAfterReceived || kind == FaultKind::stallAfterReceived ||
           kind == FaultKind::closeAfterSent || kind == FaultKind::stallAfterSent;
}

// A service counts as having faults when at least one table row names it; an unknown service
// yields an empty list.
bool hasFaults(const std::string &service) {
    return !kindList(service).empty();
}

// Splits the word at its first "=", then finds the row matching both name and service. For
// "stall-after-sent=100" the name is 16 characters long and the value starts at index 17. The
// fault's code is left alone. On false the fault may already be partly changed, so a caller should
// use it only on true.
bool parseFaultKind(const std::string &service, const std::string &word, Fault *fault,
                    std::string *error) {
    std::string name = word.substr(0, word.find('='));
    for (const KindName &entry : kindNames) {
        if (name != entry.name || service != entry.service)
            continue;
        fault->kind = entry.kind;
        fault->argument = -1;
        // Equal sizes mean the word had no "=". The kind is assigned above because cutsBytes reads
        // it. A cut without a point is an error, while other kinds with an optional value keep the
        // argument -1.
        if (name.size() == word.size() && fault->cutsBytes()) {
            *error = "fault " + name + " needs its point: " + name + "=N";
            return false;
        }
        if (name.size() == word.size())
            return true;
        if (entry.maxArgument < 0) {
            *error = "fault " + name + " takes no value";
            return false;
        }
        if (!parseCount(word.substr(name.size() + 1), entry.maxArgument, &fault->argument)) {
            *error = "bad value in fault " + word + ": expected " + entry.argumentIs +
                     " up to " + std::to_string(entry.maxArgument);
            return false;
        }
        return true;
    }
    *error = "unknown fault " + name + " (" + kindList(service) + ")";
    return false;
}

// A fault tied to this very code wins over one for any code, even if it stands later in the list;
// among equals the first wins. With "stall" followed by "close-mid-reply 2", code 2 gets
// close-mid-reply and code 3 gets stall. Null means that neither sort is present.
const Fault *FaultList::forCode(int code) const {
    const Fault *anyCodeFault = nullptr;
    for (const Fault &fault : faults_) {
        if (fault.actsBeforeRequest())
            continue;
        if (fault.code == code)
            return &fault;
        if (fault.code == Fault::anyCode && anyCodeFault == nullptr)
            anyCodeFault = &fault;
    }
    return anyCodeFault;
}

// Looks at the kind alone and ignores any code the fault is tied to. The pointer leads into the
// list, so it holds only while the list is unchanged.
const Fault *FaultList::find(FaultKind kind) const {
    for (const Fault &fault : faults_)
        if (fault.kind == kind)
            return &fault;
    return nullptr;
}

// Covers the faults that forCode skips, and returns the first in list order, or null.
const Fault *FaultList::beforeRequest() const {
    for (const Fault &fault : faults_)
        if (fault.actsBeforeRequest())
            return &fault;
    return nullptr;
}

}  // namespace swsim
