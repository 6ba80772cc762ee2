// A line printer per thread.
#include "library_reports.h"

#include "kx_Component.h"

namespace {

// Enough for the reports of one failed request; a thread that never takes its reports
// (none does) would otherwise grow without bound.
const size_t maxKept = 64;

thread_local std::vector<std::string> reports;

void collect(char *line) {
    if (reports.size() < maxKept)
        reports.emplace_back(line);
}

}  // namespace

void installReportCollector() { kx_Component::initialize(collect); }

std::vector<std::string> takeReports() {
    std::vector<std::string> taken;
    taken.swap(reports);
    return taken;
}

std::string joinedReports(const std::vector<std::string> &reports) {
    std::string line;
    for (const std::string &report : reports) {
        std::string text = report;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();  // some reports carry a newline of their own
        line += (line.empty() ? "" : "; ") + text;
    }
    return line;
}
