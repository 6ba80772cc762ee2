// Commands on running switches.
#include "CommandRunner.h"

#include <cstdio>

#include "Log.h"
#include "TestRequests.h"

namespace swsim {

// Text commands are parsed first and then take the same path as ready-made ones: the other run
// finds the switch by its address, logs the command and hands it to the step for its kind.
// Failures come back as reply text instead of exceptions, and a line that does not parse reaches
// no switch.
std::string CommandRunner::run(const std::string &line) {
    Command command;
    std::string error;
    if (!parseCommand(line, &command, &error))
        return "error: " + error;
    return run(command);
}

static std::string registrationText(const NotifyRegistration &registration) {
    if (!registration.registered)
        return "ok none";
    // Two 32-bit masks need at most 28 characters and the terminator, so 40 is enough.
    char types[40];
    snprintf(types, sizeof types, " types 0x%x 0x%x", registration.types[0],
             registration.types[1]);
    return "ok " + addressText(registration.address) + ":" +
           std::to_string(registration.port) + types;
}

std::string CommandRunner::setBadRoutes(Switch &sw, const Command &command) {
    if (sw.family() != Family::jw)
        return "error: " + sw.name() + " is a kx switch; bad-routes applies to jw switches";
    // Ports count from 0: with 32 ports the highest is 31. Checking before the loop means a range
    // that runs over changes no port.
    if (command.lastPort >= sw.ports())
        return "error: port " + std::to_string(command.lastPort) + " is beyond the switch's " +
               std::to_string(sw.ports()) + " ports";
    for (int port = command.firstPort; port <= command.lastPort; port++)
        sw.setBadRoutes(port, command.value);
    return "ok";
}

std::string CommandRunner::setFault(Switch &sw, const Command &command) {
    if (command.clearFaults) {
        sw.clearFaults(command.service);
        return "ok";
    }
    // The command is const, so tying to a code works on a copy, which is added only if that
    // succeeds.
    Fault fault = command.fault;
    std::string error;
    if (command.faultCode != Fault::anyCode &&
        !tieFaultToCode(sw.family(), command.faultCode, &fault, &error))
        return "error: " + error;
    sw.addFault(command.service, fault);
    return "ok";
}

std::string CommandRunner::run(const Command &command) {
    auto found = switches_.find(command.address);
    if (found == switches_.end())
        return "error: no switch at " + addressText(command.address);
    Switch &sw = *found->second;
    Log::event("command: %s", command.text.c_str());
    switch (command.kind) {
    case Command::Kind::notify: {
        std::string why;
        // The reason is added to the reply only when nothing was sent.
        int sent = notifier_.send(sw, command.event, &why);
        return "ok sent " + std::to_string(sent) + (sent == 0 ? ": " + why : "");
    }
    case Command::Kind::badRoutes: return setBadRoutes(sw, command);
    case Command::Kind::fault: return setFault(sw, command);
    default: return registrationText(sw.notify());
    }
}

}  // namespace swsim
