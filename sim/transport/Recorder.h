// The --record directory: one file per connection holding every byte the connection
// received, named <address>-<service>-<sequence>.bin, where the sequence counts the
// connections of that switch and service from 1.
#ifndef SWSIM_RECORDER_H
#define SWSIM_RECORDER_H

#include <string>

namespace swsim {

class Recorder {
public:
    // An empty directory turns recording off. The directory is created when missing.
    bool setDirectory(const std::string &directory, std::string *error);
    bool recording() const { return !directory_.empty(); }

    // The open record file of one connection, or -1 when not recording (or when the
    // file cannot be made; that is reported).
    int open(const std::string &switchName, const char *service, int sequence) const;

private:
    std::string directory_;
};

}  // namespace swsim

#endif
