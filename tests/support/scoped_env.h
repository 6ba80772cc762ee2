// Sets an environment variable for the life of the object, then removes it again: for
// tests of the settings the library reads from the environment.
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
