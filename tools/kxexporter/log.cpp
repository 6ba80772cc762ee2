// Lines on standard error.
#include "log.h"

#include <cstdio>

void logLine(const std::string &text) {
    std::string line = "kxexporter: " + text + "\n";
    fputs(line.c_str(), stderr);  // one call: stdio locks the stream for it
}
