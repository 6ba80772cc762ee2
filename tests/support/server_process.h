// A program that serves until it is stopped (kxexporter, prometheus), for end-to-end
// tests: started by the constructor with its output in files, stopped with a signal and a
// bounded wait by stop() or the destructor (a program that outlives the wait is killed,
// which fails the test).
//
//   ServerProcess exporter(binPath("kxexporter"), {"--probe.timeout=2"});
//   ASSERT_TRUE(awaitListening(9742, 5000)) << exporter.errors();
//   ...
//   EXPECT_EQ(0, exporter.stop());
#ifndef KXTEST_SERVER_PROCESS_H
#define KXTEST_SERVER_PROCESS_H

#include <signal.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace kxtest {

class ServerProcess {
public:
    ServerProcess(const std::string &program, const std::vector<std::string> &args,
                  const std::vector<std::string> &env = {});
    ~ServerProcess();

    std::string output() const;  // standard output so far
    std::string errors() const;  // standard error so far
    bool running() { return child.running(); }

    // Sends signal and waits at most limitMs for the end: the exit status, or -1 when a
    // signal ended it (termSignal() tells which). Later calls return the same.
    int stop(int signal = SIGTERM, int limitMs = 10000);
    int termSignal() const { return child.termSignal(); }

private:
    std::string program;
    TempDir files;
    ChildProcess child;
    bool stopped = false;
};

}  // namespace kxtest

#endif
