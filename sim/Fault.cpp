// Fault modes of the emulated services.
#include "Fault.h"

#include <cstdlib>

namespace swsim {

namespace {

// One table ties each fault kind to its scenario word and says whether it may carry a value,
// serving both parsing and printing. The two FaultList searches split the faults by moment: those
// that act before a request is read, and those picked by the request's code.
struct KindName {
    FaultKind kind;
    const char *name;
    bool takesArgument;
};

const KindName kindNames[] = {
    {FaultKind::refuse, "refuse", false},
    {FaultKind::closeAfterKey, "close-after-key", false},
    {FaultKind::closeBeforeReply, "close-before-reply", false},
    {FaultKind::closeMidReply, "close-mid-reply", false},
    {FaultKind::wrongLength, "wrong-length", true},
    {FaultKind::extraBytes, "extra-bytes", true},
    {FaultKind::stall, "stall", false},
};

const KindName *findKind(FaultKind kind) {
    for (const KindName &entry : kindNames)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

// The byte count of wrong-length=N or extra-bytes=N: 0 to maxFaultBytes.
bool parseCount(const std::string &text, int *value) {
    // At most seven digits keeps atoi within int. Empty text fails, so "extra-bytes=" is an error
    // although "extra-bytes" alone is accepted.
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::atoi(text.c_str());
    return *value <= maxFaultBytes;
}

}  // namespace

std::string Fault::text() const {
    std::string text = findKind(kind)->name;
    // A negative argument means no value was given, so 0 is still printed, as in "extra-bytes=0".
    if (argument >= 0)
        text += "=" + std::to_string(argument);
    if (code != anyCode)
        text += " " + std::to_string(code);
    return text;
}

bool Fault::actsBeforeRequest() const {
    return kind == FaultKind::refuse || kind == FaultKind::closeAfterKey;
}

bool parseFaultKind(const std::string &word, Fault *fault, std::string *error) {
    // Without '=', find gives npos and the name is the whole word, which the size comparison below
    // relies on.
    std::string name = word.substr(0, word.find('='));
    for (const KindName &entry : kindNames) {
        if (name != entry.name)
            continue;
        fault->kind = entry.kind;
        // Clears any earlier value, so a word without "=N" leaves -1. The fault's code is not
        // touched here.
        fault->argument = -1;
        if (name.size() == word.size())
            return true;
        if (!entry.takesArgument) {
            *error = "fault " + name + " takes no value";
            return false;
        }
        if (!parseCount(word.substr(name.size() + 1), &fault->argument)) {
            *error = "bad value in fault " + word + ": expected a byte count up to " +
                     std::to_string(maxFaultBytes);
            return false;
        }
        return true;
    }
    *error = "unknown fault " + name +
             " (refuse, close-after-key, close-before-reply, close-mid-reply, "
             "wrong-length[=N], extra-bytes[=N], stall)";
    return false;
}

// A fault tied to the code wins wherever it stands in the list; otherwise the first any-code fault
// applies. With "stall" listed before "wrong-length 5", code 5 gets wrong-length and code 6 gets
// stall. Null means no fault applies.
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

// List order decides, and a fault's code is ignored because no request has been read yet.
const Fault *FaultList::beforeRequest() const {
    for (const Fault &fault : faults_)
        if (fault.actsBeforeRequest())
            return &fault;
    return nullptr;
}

}  // namespace swsim
