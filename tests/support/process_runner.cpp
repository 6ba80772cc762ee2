// Runs one program to its end with bounded waits.
#include "process_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "child_process.h"
#include "temp_dir.h"

namespace kxtest {

std::string binPath(const std::string &name) { return std::string(KX_BIN_DIR) + "/" + name; }

std::string installedPath(const std::string &name) {
    const char *path = getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    for (size_t start = 0, end; start <= dirs.size(); start = end + 1) {
        end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options) {
    RunResult result;
    TempDir files;
    ChildProcess child;
    if (!child.start(program, args, options.env, files.path("out"), files.path("err"))) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int waited = 0;
    if (options.signal != 0 && options.signalAfterMs < options.timeoutMs) {
        waited = options.signalAfterMs;
        if (!child.waitEnd(waited))
            child.signal(options.signal);
    }
    if (!child.waitEnd(options.timeoutMs - waited)) {
        child.killGroup();
        result.timedOut = true;
        ADD_FAILURE() << program << " still ran after " << options.timeoutMs
                      << " ms and was killed";
    }
    result.out = readFile(files.path("out"));
    result.err = readFile(files.path("err"));
    result.exitStatus = child.exitStatus();
    result.signal = child.termSignal();
    return result;
}

}  // namespace kxtest
