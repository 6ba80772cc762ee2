// Temporary directories and whole files.
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kxtest {

// Makes a uniquely named directory, removes it when the object goes, and reads and writes whole
// files in binary mode.
TempDir::TempDir() {
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/kxtest.XXXXXX";
    if (mkdtemp(pattern) == 0)
        ADD_FAILURE() << "cannot make a temporary directory";
    root = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal without throwing, which would end
    // the program in a destructor.
    std::filesystem::remove_all(root, ignored);
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing before the test brings out write errors, such as a full disk, that would otherwise
    // go unseen in the stream's destructor.
    return bool(out.flush());
}

}  // namespace kxtest
