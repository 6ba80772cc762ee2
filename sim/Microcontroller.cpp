// The simulated card microcontroller and its serial command set.
#include "Microcontroller.h"

namespace swsim {

// Answers numbered serial commands for one card type; the firmware text is built once from type_,
// which must stay declared before firmwareVersion_ because members are initialised in declaration
// order, not in the order written here.
Microcontroller::Microcontroller(std::string type)
    : type_(std::move(type)),
      firmwareVersion_("Type: " + type_ + " \nCompiled on:\nJul 30 2001\n14:53:36") {}

SerialAnswer Microcontroller::execute(int command, const std::string &transmitted) const {
    switch (command) {
    case statusCommand: return SerialAnswer{0, type_ + " ok"};
    case echoCommand: return SerialAnswer{(int)transmitted.size(), transmitted};
    case firmwareVersionCommand:
        return SerialAnswer{(int)firmwareVersion_.size(), firmwareVersion_};
    default: return SerialAnswer{unknownCommand, std::string()};
    }
}

}  // namespace swsim
