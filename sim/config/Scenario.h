// Scenario files: a small line-based description of the switches to emulate.
//
//   switch 127.0.0.2 kx          # starts a switch block (kx or jw, default kx)
//   version KX Switch Firmware v0.99 (sim)
//   uptime 1234 frozen
//   ...
//
// Every line after a switch line, up to the next one, sets something of that switch.
// '#' at the start of a line or after a blank begins a comment; in texts, \n stands for
// a newline, \# for '#' and \\ for a backslash. The directives are listed in README.md.
#ifndef SWSIM_SCENARIO_H
#define SWSIM_SCENARIO_H

#include <string>
#include <vector>

#include "SwitchConfig.h"

namespace swsim {

// Parses scenario text and appends its switches. sourceName starts every message:
// "<sourceName>:<line>: <what is wrong>". False on the first error.
bool parseScenario(const std::string &text, const std::string &sourceName,
                   std::vector<SwitchConfig> *switches, std::string *error);

// The same for a file, named in messages by its path.
bool loadScenarioFile(const std::string &path, std::vector<SwitchConfig> *switches,
                      std::string *error);

}  // namespace swsim

#endif
