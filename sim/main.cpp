// swsim: emulates kx and jw switches on loopback addresses, for trying the tools and
// their scripts without hardware and for testing them. See README.md.
#include <cstdio>

#include "ControlClient.h"
#include "Log.h"
#include "Options.h"
#include "Scenario.h"
#include "Simulator.h"

using namespace swsim;

// Runs the program either as a client of a running simulator or as the simulator itself. Switches
// from the command line come first, those from scenario files are appended in order, and the
// merged list is checked before the simulator sees it. Any failure up to that point or during
// set-up is logged and ends with status 1.
static bool loadSwitches(const Options &options, std::vector<SwitchConfig> *switches,
                         std::string *error) {
    *switches = options.switches;
    for (const std::string &path : options.scenarioFiles)
        if (!loadScenarioFile(path, switches, error))
            return false;
    return checkSwitchAddresses(*switches, options.allowAnyAddress, error);
}

int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, &options, &error)) {
        Log::error("%s", error.c_str());
        fputs(usageText().c_str(), stderr);
        return 1;
    }
    // Help is answered before any switch is checked, so it works without one.
    if (options.help) {
        fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (!options.tellPath.empty())
        return tellSimulator(options.tellPath, options.commands);
    Log::setVerbose(options.verbose);
    std::vector<SwitchConfig> switches;
    Simulator simulator;
    // The order counts: each step runs only if the one before succeeded, so the control socket is
    // opened last, on a simulator already set up.
    if (!loadSwitches(options, &switches, &error) ||
        !simulator.setUp(switches, options.recordDirectory, &error) ||
        (!options.controlPath.empty() && !simulator.openControl(options.controlPath, &error))) {
        Log::error("%s", error.c_str());
        return 1;
    }
    simulator.run();
    return 0;
}
