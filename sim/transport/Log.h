// The simulator's output. Event lines (with -v) and the ready line go to standard output,
// flushed after every line so that a test reading the output file sees each line whole
// as soon as it happens; setup errors go to standard error with the prefix "swsim: ".
#ifndef SWSIM_LOG_H
#define SWSIM_LOG_H

namespace swsim {

class Log {
public:
    static void setVerbose(bool verbose) { verbose_ = verbose; }
    static bool verbose() { return verbose_; }

    // One line on standard output, always.
    static void line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
    // One line on standard output when verbose.
    static void event(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
    // One line on standard error, prefixed "swsim: ".
    static void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

private:
    static bool verbose_;
};

}  // namespace swsim

#endif
