// Runs the commands of Command.h against the running switches and words the reply, one
// line without a newline:
//
//   ok sent N               notify: N notifications sent
//   ok sent 0: WHY          notify: nothing sent ("no registration", "type 5 not selected")
//   ok                      bad-routes, fault
//   ok ADDR:PORT types 0xT1 0xT2   registration held by the switch
//   ok none                 registration: none received yet
//   error: WHAT             the command could not be run
#ifndef SWSIM_COMMANDRUNNER_H
#define SWSIM_COMMANDRUNNER_H

#include <string>
#include <unordered_map>

#include "Command.h"
#include "Notifier.h"
#include "Switch.h"

namespace swsim {

class CommandRunner {
public:
    explicit CommandRunner(Notifier &notifier) : notifier_(notifier) {}

    void add(Switch &sw) { switches_[sw.address()] = &sw; }

    std::string run(const std::string &line);
    std::string run(const Command &command);

private:
    std::string setBadRoutes(Switch &sw, const Command &command);
    std::string setFault(Switch &sw, const Command &command);

    Notifier &notifier_;
    std::unordered_map<Address, Switch *> switches_;
};

}  // namespace swsim

#endif
