// Record files of the connections.
#include "Recorder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Log.h"

namespace swsim {

// Checks the record directory once, then creates one file in it per connection. An empty
// directory_ means recording is off, and open() then returns -1 without a message.
bool Recorder::setDirectory(const std::string &directory, std::string *error) {
    directory_ = directory;
    if (directory.empty())
        return true;
    // EEXIST passes for a plain file too, so the checks below turn away anything that is not a
    // writable directory.
    if (mkdir(directory.c_str(), 0777) < 0 && errno != EEXIST) {
        *error = "cannot create record directory " + directory + ": " + strerror(errno);
        return false;
    }
    struct stat info;
    if (stat(directory.c_str(), &info) < 0 || !S_ISDIR(info.st_mode) ||
        access(directory.c_str(), W_OK) < 0) {
        *error = "record directory " + directory + " is not a writable directory";
        return false;
    }
    return true;
}

int Recorder::open(const std::string &switchName, const char *service, int sequence) const {
    if (directory_.empty())
        return -1;
    std::string path =
        directory_ + "/" + switchName + "-" + service + "-" + std::to_string(sequence) + ".bin";
    // O_TRUNC empties a file of the same name from an earlier run, as connection numbers start
    // from 1 again.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        Log::error("cannot create record file %s: %s", path.c_str(), strerror(errno));
    return fd;
}

}  // namespace swsim
