// Runs the switch simulator, swsim, for an end-to-end test.
//
//   Simulator sim({"-s", "127.0.0.2"}, "scenario text ...");
//   ASSERT_TRUE(sim.ready()) << sim.errors();
//   ... run programs against 127.0.0.2 ...
//   EXPECT_NE(std::string::npos, sim.output().find("..."));
//
// The scenario text (if any) goes to a temporary file named last on swsim's command line;
// a fresh directory is passed with --record. swsim's standard output and standard error
// go to files. The constructor waits (bounded) for the line "swsim ready: N switches";
// stop() and the destructor end it with SIGTERM and a bounded wait (then SIGKILL, which
// fails the test). recorded() reads back what one connection to a switch received.
#ifndef KXTEST_SIMULATOR_H
#define KXTEST_SIMULATOR_H

#include <signal.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace kxtest {

struct SimulatorSetup {
    std::vector<std::string> options;  // swsim options, e.g. {"-s", "127.0.0.2:jw", "-v"}
    std::string scenario;              // scenario text; empty: no scenario file
    std::vector<std::string> env;      // "NAME=value" entries added to swsim's environment
    std::string program = std::string(KX_BIN_DIR) + "/swsim";
    int readyTimeoutMs = 5000;
    int stopTimeoutMs = 5000;
};

class Simulator {
public:
    explicit Simulator(const SimulatorSetup &setup);
    Simulator(const std::vector<std::string> &options, const std::string &scenario = "");
    ~Simulator();

    // True once the ready line was seen; false when swsim ended or the wait ran out.
    bool ready() const { return isReady; }
    int switches() const { return switchCount; }  // N of the ready line

    std::string output() const;  // standard output so far
    std::string errors() const;  // standard error so far
    const std::string &recordDir() const { return recordPath; }

    // Ends swsim (SIGTERM, bounded wait) and returns its exit status (-1 if a signal
    // ended it). Later calls return the same.
    int stop() { return stopWith(SIGTERM); }
    // The same with another signal, e.g. SIGINT as from a terminal.
    int stopWith(int signal);

private:
    void launch();

    SimulatorSetup setup;
    TempDir files;
    ChildProcess child;
    std::string recordPath;
    bool isReady = false;
    bool stopped = false;
    int switchCount = 0;
};

// What connection number n of a switch's service received ("127.0.0.2", "web", 1).
inline std::string recorded(const Simulator &sim, const std::string &address,
                            const std::string &service, int n) {
    return readFile(sim.recordDir() + "/" + address + "-" + service + "-" + std::to_string(n) +
                    ".bin");
}

}  // namespace kxtest

#endif
