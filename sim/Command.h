// The commands that act on running switches, given on the control channel or scheduled
// by a scenario's `at` lines:
//
//   notify ADDR TYPE [slot N] [low N] [high N] [index N] [part N] [count N]
//       the switch sends notifications of trap TYPE (count of them, default 1) to its
//       registered receiver, if its masks select TYPE
//   bad-routes ADDR PORT|FIRST-LAST VALUE
//       a jw switch's bad-route count of a port or range becomes VALUE
//   registration ADDR
//       tells where the switch sends its notifications and which types it selects
//   fault ADDR test-port KIND [CODE]
//       from the next connection on, the switch's test port shows the fault (any kind a
//       scenario's fault line takes but refuse, which is decided when swsim starts)
//   fault ADDR test-port clear
//       the switch's test port behaves again
//
// Numbers are decimal, or hexadecimal after 0x.
#ifndef SWSIM_COMMAND_H
#define SWSIM_COMMAND_H

#include <string>

#include "Address.h"
#include "Fault.h"

namespace swsim {

// One event to notify: the fields of the notification, and how many to send.
struct NotifyEvent {
    int type = 0;
    int slot = 0;
    int low = 0;
    int high = 0;
    int index = 0;
    int partType = 0;
    int count = 1;
};

struct Command {
    enum class Kind { notify, badRoutes, registration, fault };

    Kind kind = Kind::registration;
    Address address = 0;
    NotifyEvent event;         // notify
    int firstPort = 0;         // bad-routes
    int lastPort = 0;
    int value = 0;
    std::string service;       // fault
    Fault fault;
    int faultCode = Fault::anyCode;
    bool clearFaults = false;
    std::string text;          // the command as given, for event lines
};

// The most notifications one notify command may send.
const int maxNotifyCount = 1000000;

// Parses one command line; false with a message otherwise.
bool parseCommand(const std::string &line, Command *command, std::string *error);

}  // namespace swsim

#endif
