// The client side of the control channel, `swsim --tell PATH [COMMAND ...]`: sends each
// command (or, with none given, each line of standard input) to the simulator listening
// on PATH and prints each reply line. Blocking and bounded: a reply that does not come
// within 5 seconds ends the run.
#ifndef SWSIM_CONTROLCLIENT_H
#define SWSIM_CONTROLCLIENT_H

#include <string>
#include <vector>

namespace swsim {

// The exit status: 0 when every reply began with "ok", 1 otherwise or when the channel
// cannot be reached (then a message goes to standard error).
int tellSimulator(const std::string &path, const std::vector<std::string> &commands);

}  // namespace swsim

#endif
