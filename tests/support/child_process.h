// One child process for the end-to-end helpers: started in a process group of its own,
// standard input from /dev/null, standard output and standard error into files (never a
// pipe that nobody drains). Every wait is bounded; the destructor kills the whole group
// and reaps it, so no test leaves a process behind.
#ifndef KXTEST_CHILD_PROCESS_H
#define KXTEST_CHILD_PROCESS_H

#include <string>
#include <sys/types.h>
#include <vector>

namespace kxtest {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts program with args (argv[0] is the program path). extraEnv holds "NAME=value"
    // entries added to (or replacing in) this process's environment. False when the
    // process cannot be made; a program that cannot be executed exits with status 127.
    bool start(const std::string &program, const std::vector<std::string> &args,
               const std::vector<std::string> &extraEnv, const std::string &outFile,
               const std::string &errFile);

    bool running();                // false once it has ended (and then it is reaped)
    bool waitEnd(int limitMs);     // true when it ended within the limit
    void signal(int number);       // to the process itself
    void killGroup();              // SIGKILL to the whole group, then reap

    int exitStatus() const { return status; }   // -1 unless it exited
    int termSignal() const { return killedBy; }  // 0 unless a signal ended it

private:
    pid_t pid = -1;
    bool ended = false;
    int status = -1;
    int killedBy = 0;
};

}  // namespace kxtest

#endif
