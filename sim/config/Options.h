// swsim's command line:
//
//   swsim [options] [scenario-file ...]
//   swsim --tell PATH [COMMAND ...]  send commands to a running swsim, print the replies
//
// The options are listed once, in the table of Options.cpp, which the usage text shows.
#ifndef SWSIM_OPTIONS_H
#define SWSIM_OPTIONS_H

#include <string>
#include <vector>

#include "SwitchConfig.h"

namespace swsim {

struct Options {
    std::vector<SwitchConfig> switches;  // from -s and --count, in order
    std::vector<std::string> scenarioFiles;
    bool verbose = false;
    std::string recordDirectory;
    bool allowAnyAddress = false;
    bool help = false;
    std::string controlPath;            // --control
    std::string tellPath;               // --tell: this run is a control client
    std::vector<std::string> commands;  // the commands --tell sends
};

// False with a message on a bad command line.
bool parseOptions(int argc, const char *const *argv, Options *options, std::string *error);

// The usage text, its option lines made from the table of options.
std::string usageText();

}  // namespace swsim

#endif
