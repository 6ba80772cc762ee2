// swsim --tell: a client of the control channel.
#include "ControlClient.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Log.h"
#include "kx_net.h"

namespace swsim {

namespace {

// Sends commands to a running simulator in lock step: one line out, one reply line back, printed
// before the next is sent. Bytes read beyond a reply's newline are kept for the following reply.
// The exit status is 0 only if every reply came and began with "ok".
const int replyTimeoutMs = 5000;

// Returns a connected, blocking descriptor that the caller must close, or -1.
int connectTo(const std::string &path) {
    struct sockaddr_un peer;
    memset(&peer, 0, sizeof peer);
    peer.sun_family = AF_UNIX;
    if (path.size() >= sizeof peer.sun_path)
        return -1;
    memcpy(peer.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, (struct sockaddr *)&peer, sizeof peer) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeLine(int fd, const std::string &line) {
    std::string data = line + "\n";
    return kx_writeAll(fd, data.data(), (int)data.size()) != 0;
}

// Reads up to the next newline (kept in *pending across calls); false on end or time-out.
bool readLine(int fd, std::string *pending, std::string *line) {
    for (;;) {
        // Looks in the kept bytes first, so a reply that has already arrived is returned without
        // waiting.
        size_t newline = pending->find('\n');
        if (newline != std::string::npos) {
            *line = pending->substr(0, newline);
            pending->erase(0, newline + 1);
            return true;
        }
        // The time-out applies to each wait for more bytes, not to the reply as a whole.
        struct pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, replyTimeoutMs) <= 0)
            return false;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        pending->append(chunk, (size_t)n);
    }
}

}  // namespace

int tellSimulator(const std::string &path, const std::vector<std::string> &commands) {
    int fd = connectTo(path);
    if (fd < 0) {
        Log::error("cannot reach the control channel %s: %s", path.c_str(), strerror(errno));
        return 1;
    }
    std::vector<std::string> lines = commands;
    // Standard input is read to its end before the first command goes out.
    if (lines.empty())
        for (std::string line; std::getline(std::cin, line);)
            lines.push_back(line);
    int status = 0;
    std::string pending, reply;
    for (const std::string &line : lines) {
        // A lost reply ends the run, and the remaining commands are not sent.
        if (!writeLine(fd, line) || !readLine(fd, &pending, &reply)) {
            Log::error("no reply from the control channel %s", path.c_str());
            status = 1;
            break;
        }
        std::cout << reply << std::endl;
        // A reply that is not "ok" only marks the run as failed; the commands after it are still
        // sent.
        if (reply.compare(0, 2, "ok") != 0)
            status = 1;
    }
    ::close(fd);
    return status;
}

}  // namespace swsim
