// Starting, signalling and reaping a child process.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

extern char **environ;

namespace kxtest {

// The environment for the child: ours, with extra entries added or replacing ours.
static std::vector<std::string> childEnvironment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; *e != 0; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string &x : extra)
            replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

static std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> out;
    for (std::string &t : texts)
        out.push_back(&t[0]);
    out.push_back(0);
    return out;
}

bool ChildProcess::start(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extraEnv, const std::string &outFile,
                         const std::string &errFile) {
    // Everything the child needs is prepared here: after fork it only redirects and execs.
    std::vector<std::string> argTexts = args;
    argTexts.insert(argTexts.begin(), program);
    std::vector<std::string> envTexts = childEnvironment(extraEnv);
    std::vector<char *> argv = pointers(argTexts), envp = pointers(envTexts);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in >= 0 && out >= 0 && err >= 0)
        pid = fork();
    if (pid == 0) {
        // The program starts as from a plain shell: default signal handling, none held.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, 0);
        for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT})
            ::signal(s, SIG_DFL);
        setpgid(0, 0);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), argv.data(), envp.data());
        const char *why = "cannot execute the program\n";
        (void)!::write(2, why, strlen(why));
        _exit(127);
    }
    if (pid > 0)
        setpgid(pid, pid);  // also here, so the group exists before we ever signal it
    for (int fd : {in, out, err})
        if (fd >= 0)
            close(fd);
    return pid > 0;
}

bool ChildProcess::running() {
    if (pid <= 0 || ended)
        return false;
    // Look without reaping: while the zombie stands, its group id cannot be reused, so
    // what it left behind in its group can be killed safely before it is reaped.
    siginfo_t info;
    memset(&info, 0, sizeof info);
    if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return true;
    kill(-pid, SIGKILL);
    int raw;
    waitpid(pid, &raw, 0);
    ended = true;
    if (WIFEXITED(raw))
        status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw))
        killedBy = WTERMSIG(raw);
    return false;
}

bool ChildProcess::waitEnd(int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    struct timespec pause = {0, 2 * 1000 * 1000};
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        nanosleep(&pause, 0);
    }
    return true;
}

void ChildProcess::signal(int number) {
    if (pid > 0 && !ended)
        kill(pid, number);
}

void ChildProcess::killGroup() {
    if (pid <= 0 || ended)
        return;
    kill(-pid, SIGKILL);
    while (running()) {
        struct timespec pause = {0, 1000 * 1000};
        nanosleep(&pause, 0);
    }
}

ChildProcess::~ChildProcess() { killGroup(); }

}  // namespace kxtest
