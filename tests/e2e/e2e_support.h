// Helpers of the end-to-end tests of the web and counter programs: the literal fixtures
// under tests/e2e/fixtures/, and what swsim recorded for a switch.
#ifndef KXTEST_E2E_SUPPORT_H
#define KXTEST_E2E_SUPPORT_H

#include <dirent.h>

#include <regex>
#include <string>

#include "process_runner.h"
#include "simulator.h"
#include "temp_dir.h"

namespace kxtest {

inline std::string fixture(const std::string &name) {
    return readFile(std::string(KX_SOURCE_DIR) + "/tests/e2e/fixtures/" + name);
}

// What connection number n of a switch's service received ("127.0.0.2", "web", 1).
inline std::string recorded(const Simulator &sim, const std::string &address,
                            const std::string &service, int n) {
    return readFile(sim.recordDir() + "/" + address + "-" + service + "-" + std::to_string(n) +
                    ".bin");
}

// How many connections swsim recorded for the switch at address (any service).
inline int connectionsTo(const Simulator &sim, const std::string &address) {
    int count = 0;
    DIR *dir = opendir(sim.recordDir().c_str());
    for (struct dirent *e = dir ? readdir(dir) : nullptr; e != nullptr; e = readdir(dir))
        if (std::string(e->d_name).rfind(address + "-", 0) == 0)
            count++;
    if (dir != nullptr)
        closedir(dir);
    return count;
}

// text with every insist report line ("unit:123") written as "unit:N", so that outputs
// compare whole without pinning source line numbers.
inline std::string withInsistLinesMasked(const std::string &text) {
    static const std::regex report("(^|\n)(kx_[A-Za-z]+):[0-9]+\n");
    return std::regex_replace(text, report, "$1$2:N\n");
}

}  // namespace kxtest

#endif
