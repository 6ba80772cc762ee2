// A fresh directory under /tmp for one test, removed with everything in it when the
// object goes; and whole-file reading and writing.
#ifndef KXTEST_TEMP_DIR_H
#define KXTEST_TEMP_DIR_H

#include <string>

namespace kxtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return root; }
    std::string path(const std::string &name) const { return root + "/" + name; }

private:
    std::string root;
};

// The whole file, or "" when it cannot be read.
std::string readFile(const std::string &path);
// Writes text as the whole file; false when that fails.
bool writeFile(const std::string &path, const std::string &text);

}  // namespace kxtest

#endif
