// Launching and stopping swsim.
#include "simulator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>

namespace kxtest {

// Starts swsim, waits until it is ready and ends it again. Both constructors fill the setup and
// call launch(), which starts the child with its output in files and polls the output file until
// the ready line appears, the child ends or the time runs out. In the last two cases ready() stays
// false and errors() can still be read. The destructor ends the child through stop().
Simulator::Simulator(const SimulatorSetup &given) : setup(given) { launch(); }

Simulator::Simulator(const std::vector<std::string> &options, const std::string &scenario) {
    setup.options = options;
    setup.scenario = scenario;
    launch();
}

Simulator::~Simulator() { stop(); }

// The N of a whole line "swsim ready: N switches" in text, or -1 when there is none.
static int readyCount(const std::string &text) {
    size_t start = 0;
    // Only lines closed by a newline are looked at, so a half-written ready line is left for the
    // next poll.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        int n, used = 0;
        // %n stores how many characters were matched and does not add to the result of sscanf.
        // "swsim ready: 3 switches" gives used = 23, the whole line; with text after it the line
        // is longer than used, and if " switches" is missing used stays 0, so both are rejected.
        if (sscanf(line.c_str(), "swsim ready: %d switches%n", &n, &used) == 1 &&
            used == (int)line.size())
            return n;
    }
    return -1;
}

void Simulator::launch() {
    recordPath = files.path("record");
    mkdir(recordPath.c_str(), 0755);
    std::vector<std::string> args = setup.options;
    args.push_back("--record");
    args.push_back(recordPath);
    if (!setup.scenario.empty()) {
        writeFile(files.path("scenario"), setup.scenario);
        args.push_back(files.path("scenario"));
    }
    if (!child.start(setup.program, args, setup.env, files.path("out"), files.path("err"))) {
        ADD_FAILURE() << "cannot start " << setup.program;
        return;
    }
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(setup.readyTimeoutMs);
    struct timespec pause = {0, 5 * 1000 * 1000};
    while (std::chrono::steady_clock::now() < deadline) {
        switchCount = readyCount(output());
        // 0 switches is a valid ready line; only -1 means that none was found yet.
        if (switchCount >= 0) {
            isReady = true;
            return;
        }
        // A child that has ended will print nothing more, so the wait stops early instead of using
        // up the time limit.
        if (!child.running())
            return;
        nanosleep(&pause, 0);
    }
}

std::string Simulator::output() const { return readFile(files.path("out")); }
std::string Simulator::errors() const { return readFile(files.path("err")); }

int Simulator::stopWith(int signal) {
    if (!stopped) {
        // Marked before the wait, so that the destructor after an explicit stop does not signal or
        // report a second time.
        stopped = true;
        child.signal(signal);
        if (!child.waitEnd(setup.stopTimeoutMs)) {
            child.killGroup();
            ADD_FAILURE() << setup.program << " did not end within " << setup.stopTimeoutMs
                          << " ms of SIG" << sigabbrev_np(signal) << " and was killed";
        }
    }
    return child.exitStatus();
}

}  // namespace kxtest
