// Starting and stopping a serving program.
#include "server_process.h"

#include <gtest/gtest.h>

namespace kxtest {

// Runs a program with its output going to files in a temporary directory, and ends it with a
// signal, or by force when the wait runs out. A failed start fails the test but still leaves an
// object. The destructor goes through stop(), which acts on the first call only.
ServerProcess::ServerProcess(const std::string &program, const std::vector<std::string> &args,
                             const std::vector<std::string> &env)
    : program(program) {
    if (!child.start(program, args, env, files.path("out"), files.path("err")))
        ADD_FAILURE() << "cannot start " << program;
}

ServerProcess::~ServerProcess() { stop(); }

std::string ServerProcess::output() const { return readFile(files.path("out")); }
std::string ServerProcess::errors() const { return readFile(files.path("err")); }

int ServerProcess::stop(int signal, int limitMs) {
    if (!stopped) {
        // Set before the wait, so that a later call, the destructor's included, neither signals
        // nor reports again and just returns the exit status.
        stopped = true;
        if (child.running())
            child.signal(signal);
        if (!child.waitEnd(limitMs)) {
            child.killGroup();
            ADD_FAILURE() << program << " did not end within " << limitMs << " ms of SIG"
                          << sigabbrev_np(signal) << " and was killed";
        }
    }
    return child.exitStatus();
}

}  // namespace kxtest
