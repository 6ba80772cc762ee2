// Common ground of kxexporter's end-to-end tests: starting the exporter on its default
// port (each test has a network namespace of its own), reading the text format it writes,
// and waiting for its first rollcall.
#ifndef KXTEST_EXPORTER_H
#define KXTEST_EXPORTER_H

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "http_client.h"
#include "server_process.h"

namespace kxtest {

const int EXPORTER_PORT = 9742;

// kxexporter with args, listening (a test fails otherwise).
class Exporter {
public:
    explicit Exporter(const std::vector<std::string> &args = {})
        : process(binPath("kxexporter"), args) {
        listening = awaitListening(EXPORTER_PORT, 5000);
    }
    bool ready() const { return listening; }
    HttpReply get(const std::string &target, const std::vector<std::string> &headers = {}) {
        return httpGet(EXPORTER_PORT, target, headers);
    }

    ServerProcess process;

private:
    bool listening = false;
};

// The samples of a text exposition: "name{labels}" to the value as written.
inline std::map<std::string, std::string> samplesOf(const std::string &text) {
    std::map<std::string, std::string> samples;
    for (const std::string &line : linesOf(text)) {
        size_t blank = line.rfind(' ');
        if (!line.empty() && line[0] != '#' && blank != std::string::npos)
            samples[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return samples;
}

// The names of the families that have samples but lack their HELP or TYPE line before
// the first of them.
inline std::vector<std::string> familiesWithoutHelpAndType(const std::string &text) {
    std::map<std::string, int> described;  // 1: HELP seen, 2: TYPE too
    std::vector<std::string> lacking;
    for (const std::string &line : linesOf(text)) {
        std::istringstream words(line);
        std::string first, second, name;
        words >> first >> second >> name;
        if (first == "#" && second == "HELP")
            described[name] = 1;
        else if (first == "#" && second == "TYPE" && described[name] == 1)
            described[name] = 2;
        else if (first != "#" && described[first.substr(0, first.find('{'))] != 2)
            lacking.push_back(first);
    }
    return lacking;
}

// Waits until the exporter's first rollcall has ended (about ten seconds after its start).
inline bool awaitRollcall(Exporter &exporter, int limitMs = DISCOVERING_MS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string value = samplesOf(exporter.get("/metrics").body)
                                ["kx_exporter_last_discovery_timestamp_seconds"];
        if (!value.empty() && value != "0")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

}  // namespace kxtest

#endif
