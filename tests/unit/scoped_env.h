// An environment variable set for the life of one object (a test or a block of it), and
// removed again afterwards; for the settings the library reads from the environment.
#ifndef KXTEST_SCOPED_ENV_H
#define KXTEST_SCOPED_ENV_H

#include <stdlib.h>

namespace kxtest {

class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name(name) { setenv(name, value, 1); }
    ~ScopedEnv() { unsetenv(name); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name;
};

}  // namespace kxtest

#endif
