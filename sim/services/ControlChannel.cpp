// The control channel's listener and its sessions.
#include "ControlChannel.h"

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Log.h"

namespace swsim {

namespace {

// One client of the control channel: a command per line, a reply line for each.
class ControlSession : public Connection {
public:
    ControlSession(EventLoop &loop, int fd, std::string label, CommandRunner &runner)
        : Connection(loop, fd, std::move(label), -1), runner_(runner) {}

protected:
    // One arrival may hold several commands or part of one. The loop answers every complete line
    // and leaves an unfinished one in the input until its newline comes.
    void received() override {
        for (;;) {
            const char *start = inputData();
            const char *end = (const char *)memchr(start, '\n', inputSize());
            if (end == nullptr)
                return;
            // Copied out before consume drops these bytes from the input.
            std::string line(start, (size_t)(end - start));
            consume((size_t)(end - start) + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // An empty line is run and answered too, so replies stay paired with the lines sent.
            send(runner_.run(line) + "\n");
        }
    }

private:
    CommandRunner &runner_;
};

}  // namespace

ControlChannel::~ControlChannel() {
    // The descriptor is set only once open has succeeded, so a channel that failed to open does
    // not remove a file at that path.
    if (fd_ < 0)
        return;
    // Unwatched while the descriptor is still open, as its number may be reused after close.
    loop_.unwatch(fd_);
    ::close(fd_);
    unlink(path_.c_str());
}

bool ControlChannel::open(const std::string &path, std::string *error) {
    struct sockaddr_un local;
    memset(&local, 0, sizeof local);
    local.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, which leaves a zero byte from the memset as
    // terminator.
    if (path.empty() || path.size() >= sizeof local.sun_path) {
        *error = "control path '" + path + "' is empty or too long";
        return false;
    }
    memcpy(local.sun_path, path.c_str(), path.size());
    struct stat existing;
    // Only a socket is removed. Another kind of file stays, and bind then fails with a message.
    if (lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode))
        unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, (struct sockaddr *)&local, sizeof local) < 0 || listen(fd, 16) < 0) {
        *error = "cannot listen on control socket " + path + ": " + strerror(errno);
        // Closed only after the message is built, since close may change errno.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    loop_.watch(fd_, EPOLLIN, [this](uint32_t) { acceptAll(); });
    return true;
}

void ControlChannel::acceptAll() {
    // Takes every waiting client; the listener does not block, so accept4 fails once the queue is
    // empty and ends the loop.
    for (;;) {
        int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::string label = "control #" + std::to_string(++sessions_);
        Log::event("%s connected", label.c_str());
        pool_.adopt(std::unique_ptr<Connection>(new ControlSession(loop_, fd, label, runner_)));
    }
}

}  // namespace swsim
