// The simulator's output lines.
#include "Log.h"

#include <cstdarg>
#include <cstdio>

namespace swsim {

// Formats lines for standard output or standard error and flushes each one; event lines are
// dropped until verbose_ is switched on.
bool Log::verbose_ = false;

// Takes a va_list because a variadic function cannot pass its own "..." on; each caller pairs
// va_start with va_end around it.
static void printLine(FILE *stream, const char *prefix, const char *fmt, va_list args) {
    fputs(prefix, stream);
    vfprintf(stream, fmt, args);
    fputc('\n', stream);
    fflush(stream);
}

void Log::line(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    printLine(stdout, "", fmt, args);
    va_end(args);
}

void Log::event(const char *fmt, ...) {
    if (!verbose_)
        return;
    va_list args;
    va_start(args, fmt);
    printLine(stdout, "", fmt, args);
    va_end(args);
}

void Log::error(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    printLine(stderr, "swsim: ", fmt, args);
    va_end(args);
}

}  // namespace swsim
