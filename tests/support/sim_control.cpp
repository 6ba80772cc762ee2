// swsim with its control channel.
#include "sim_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "process_runner.h"

namespace kxtest {

// Runs swsim with a control path in a temporary directory and talks to it by running swsim again
// with --tell. The path must be declared before the simulator, since members are built in that
// order and the simulator's options contain it. awaitRegistration() polls through tell().
ControlledSimulator::ControlledSimulator(const std::vector<std::string> &options,
                                         const std::string &scenario)
    : path(dir.path("control")), simulator(withControl(options, path), scenario) {}

std::vector<std::string> ControlledSimulator::withControl(std::vector<std::string> options,
                                                          const std::string &path) {
    options.push_back("--control");
    options.push_back(path);
    return options;
}

std::string ControlledSimulator::tell(const std::string &command) const {
    RunResult r = runProgram(binPath("swsim"), {"--tell", path, command});
    // A reply without its final newline counts as none; emptiness is tested first because back()
    // needs a character.
    if (r.out.empty() || r.out.back() != '\n') {
        ADD_FAILURE() << "no reply to '" << command << "': " << r.err;
        return "";
    }
    return r.out.substr(0, r.out.size() - 1);
}

std::string ControlledSimulator::awaitRegistration(const std::string &address,
                                                   int limitMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string reply;
    // Asks at least once, even with a limit of 0. Any reply but "ok none" ends the wait, including
    // the "" of a failed tell().
    do {
        reply = tell("registration " + address);
        if (reply != "ok none")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return reply;
}

}  // namespace kxtest
