// Runs one program to its end with bounded waits.
#include "process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "child_process.h"
#include "temp_dir.h"

namespace kxtest {

std::string binPath(const std::string &name) { return std::string(KX_BIN_DIR) + "/" + name; }

std::string installedPath(const std::string &name) {
    const char *path = getenv("PATH");
    // PATH is searched first; the fixed directories come after it, so a tool in sbin is found even
    // when PATH omits it.
    std::string dirs = std::string(path ? path : "") + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    for (size_t start = 0, end; start <= dirs.size(); start = end + 1) {
        end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // An empty entry would turn into "/name" in the root directory, so it is skipped; an unset
        // PATH leaves one at the front.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

namespace {

// A pseudo-terminal whose far end a program writes to; what it wrote is read back here.
class Terminal {
public:
    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && (grantpt(master) != 0 || unlockpt(master) != 0)) {
            ::close(master);
            master = -1;
        }
    }
    ~Terminal() {
        if (master >= 0)
            ::close(master);
    }
    bool ok() const { return master >= 0; }
    std::string path() const { return ptsname(master); }
    // Everything written so far (the program has ended, so nothing more comes).
    std::string drain() {
        std::string text;
        // The master stays open here, so a blocking read could wait for more; non-blocking, it
        // ends with an error once the text is used up.
        fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            text.append(buffer, (size_t)n);
        return text;
    }

private:
    int master = -1;
};

}  // namespace

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options) {
    RunResult result;
    TempDir files;
    Terminal terminal;
    if (options.stderrTerminal && !terminal.ok()) {
        ADD_FAILURE() << "no pseudo-terminal for " << program;
        return result;
    }
    std::string errFile = options.stderrTerminal ? terminal.path() : files.path("err");
    ChildProcess child;
    if (!child.start(program, args, options.env, files.path("out"), errFile)) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int waited = 0;
    // A signal due at or after the timeout is never sent. Time spent waiting here is taken off the
    // limit below: 500 of 10000 ms leaves 9500.
    if (options.signal != 0 && options.signalAfterMs < options.timeoutMs) {
        waited = options.signalAfterMs;
        if (!child.waitEnd(waited))
            child.signal(options.signal);
    }
    if (!child.waitEnd(options.timeoutMs - waited)) {
        // Reaps the child as well, so the exit status and signal read below are final.
        child.killGroup();
        result.timedOut = true;
        ADD_FAILURE() << program << " still ran after " << options.timeoutMs
                      << " ms and was killed";
    }
    // Read after the child has ended, since earlier the file could still grow.
    result.out = readFile(files.path("out"));
    // With a terminal, errFile names the device, so the text must come from the master side.
    result.err = options.stderrTerminal ? terminal.drain() : readFile(errFile);
    result.exitStatus = child.exitStatus();
    result.signal = child.termSignal();
    return result;
}

}  // namespace kxtest
