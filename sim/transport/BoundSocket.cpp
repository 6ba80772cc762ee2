// Bound sockets of the emulated services.
#include "BoundSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kx_net.h"

namespace swsim {

// Creates a non-blocking, close-on-exec IPv4 socket and binds it; the caller owns the returned
// descriptor and has to close it.
int boundSocket(int type, Address address, int port, std::string *error) {
    std::string where = addressText(address) + ":" + std::to_string(port);
    int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = "socket for " + where + ": " + strerror(errno);
        return -1;
    }
    int on = 1;
    // Has to come before bind() to take effect; it lets a listener reopen its port while earlier
    // connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in local = kx_socketAddress((int)networkOrder(address), port);
    // The message is built before close(), which may overwrite errno.
    if (bind(fd, (struct sockaddr *)&local, sizeof local) < 0) {
        *error = std::string(type == SOCK_STREAM ? "cannot listen on " : "cannot bind udp ") +
                 where + ": " + strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace swsim
