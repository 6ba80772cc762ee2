// Runs a program to its end for an end-to-end test and hands back what it printed and how
// it ended.
//
//   RunResult r = runProgram(binPath("swdiag"), {"127.0.0.2", "-get-uptime"});
//   EXPECT_EQ(0, r.exitStatus);
//   EXPECT_EQ("86400 seconds\n", r.out);
//
// Options send SIGINT (or another signal) after a delay, add environment entries, and
// set the hard time-out: a program still running then is killed with its whole process
// group and the hang fails the test.
#ifndef KXTEST_PROCESS_RUNNER_H
#define KXTEST_PROCESS_RUNNER_H

#include <string>
#include <vector>

namespace kxtest {

struct RunOptions {
    std::vector<std::string> env;  // "NAME=value" entries added to the environment
    int signal = 0;                // when not 0, sent to the program after signalAfterMs
    int signalAfterMs = 0;
    int timeoutMs = 10000;         // hard limit on the run
    bool stderrTerminal = false;   // standard error to a pseudo-terminal instead of a file
};

struct RunResult {
    std::string out;      // standard output
    std::string err;      // standard error (as a terminal shows it: "\r\n" line ends)
    int exitStatus = -1;  // the exit status, or -1 when a signal ended the program
    int signal = 0;       // the signal that ended it, or 0
    bool timedOut = false;
};

// The path of a program of the build: KX_BIN_DIR/name.
std::string binPath(const std::string &name);

// The path of an installed program (tshark, tcpdump, ...): the first directory of PATH,
// or of the usual system ones, that holds an executable of that name; "" when none does.
std::string installedPath(const std::string &name);

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options = RunOptions());

}  // namespace kxtest

#endif
