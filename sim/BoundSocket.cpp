// Bound sockets of the emulated services.
#include "BoundSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace swsim {

// Creates an IPv4 socket of the given type, non-blocking and close-on-exec, and binds it without
// listening; the caller owns the descriptor, and on -1 *error holds the reason.
int boundSocket(int type, Address address, int port, std::string *error) {
    std::string where = addressText(address) + ":" + std::to_string(port);
    int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = "socket for " + where + ": " + strerror(errno);
        return -1;
    }
    int on = 1;
    // Lets a restarted program bind a TCP port whose old connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons((uint16_t)port);
    local.sin_addr.s_addr = networkOrder(address);
    // The message is built before the close, which could overwrite errno.
    if (bind(fd, (struct sockaddr *)&local, sizeof local) < 0) {
        *error = std::string(type == SOCK_STREAM ? "cannot listen on " : "cannot bind udp ") +
                 where + ": " + strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace swsim
