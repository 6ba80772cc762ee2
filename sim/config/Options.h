// swsim's command line:
//
//   swsim [options] [scenario-file ...]
//     -s, --switch ADDR[:kx|:jw]   a switch with default state (repeatable)
//     --count N --base ADDR        N kx switches at consecutive addresses from ADDR
//     -v, --verbose                one line per event on standard output
//     --record DIR                 record every byte each connection received
//     --allow-any-address          allow switch addresses outside 127.0.0.0/8
//     --control PATH               take commands on a Unix-domain socket at PATH
//     -h, --help                   this text
//
//   swsim --tell PATH [COMMAND ...]  send commands to a running swsim, print the replies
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
