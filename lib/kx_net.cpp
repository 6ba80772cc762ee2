// Socket helpers shared by the library's clients.
#include "kx_net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

int kx_resolve(const char *name, int *address) {
    struct addrinfo hints, *answer = 0;
    memset(&hints, 0, sizeof hints);
    // Limiting the answers to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    in_addr_t found = INADDR_NONE;
    if (getaddrinfo(name, 0, &hints, &answer) == 0 && answer != 0) {
        found = ((struct sockaddr_in *)answer->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(answer);
    }
    if (found == INADDR_NONE)
        found = inet_addr(name);
    if (found == INADDR_NONE)
        return 0;
    *address = (int)found;
    return 1;
}

// The address is expected in network byte order already, while the port is in host order and
// converted here.
struct sockaddr_in kx_socketAddress(int address, int port) {
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = (in_addr_t)address;
    return a;
}

// Descriptor 0 means "no connection" throughout the library, so never hand it out.
static int awayFromZero(int fd) {
    // A failed socket call's negative result passes through unchanged, so callers need a single
    // check after this call.
    if (fd != 0)
        return fd;
    // F_DUPFD_CLOEXEC picks the lowest free descriptor from 1 up and keeps the close-on-exec mark,
    // which a plain dup would drop.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    return moved;
}

int kx_connect(int address, int port, const char **failedStep) {
    return kx_connectWithin(address, port, -1, failedStep);
}

// The monotonic clock does not jump when the system time is set. A deadline in kx_Wait must be a
// value of this clock, since waitBudget subtracts one from the other.
long long kx_clockMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static int isBounded(const kx_Wait *wait) { return wait->silence > 0 || wait->deadline != 0; }

// How long the next wait may last under the bounds: -1 for ever, 0 once the deadline
// has passed.
static int waitBudget(const kx_Wait *wait) {
    // The tighter bound wins: with a silence limit of 5000 and a deadline 2000 ms away the budget
    // is 2000; with neither bound it stays -1.
    long long budget = wait->silence > 0 ? wait->silence : -1;
    if (wait->deadline != 0) {
        long long left = wait->deadline - kx_clockMilliseconds();
        // A passed deadline must give 0 here, because poll takes a negative time-out as waiting
        // for ever.
        if (left < 0)
            left = 0;
        if (budget < 0 || left < budget)
            budget = left;
    }
    return budget > INT_MAX ? INT_MAX : (int)budget;
}

// Marks the wait as timed out and sets errno, so that perror has a fitting text; the 0 is passed
// straight on as the caller's own failure result.
static int giveUp(kx_Wait *wait) {
    wait->timedOut = 1;
    errno = ETIMEDOUT;
    return 0;
}

// 0 after giving up when the deadline has already passed, else 1.
static int beforeDeadline(kx_Wait *wait) {
    // This check is needed because a transfer that never has to wait would not reach waitReady,
    // and so would not notice a deadline already past.
    return wait->deadline == 0 || waitBudget(wait) > 0 ? 1 : giveUp(wait);
}

// Waits for events on fd within the budget. An interrupted wait goes on, as a blocking
// call restarted after a signal handler would.
static int waitReady(int fd, short events, kx_Wait *wait) {
    for (;;) {
        struct pollfd ready = {fd, events, 0};
        // The budget is worked out again after an interruption: the deadline keeps its place,
        // while the silence limit starts over.
        int n = poll(&ready, 1, waitBudget(wait));
        // An error or hang-up on the descriptor also counts as ready; the caller's next call on it
        // brings out the actual error.
        if (n > 0)
            return 1;
        if (n == 0)
            return giveUp(wait);
        if (errno != EINTR)
            return 0;
    }
}

int kx_waitWritableBounded(int fd, kx_Wait *wait) { return waitReady(fd, POLLOUT, wait); }

static int setBlocking(int fd, int blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return 0;
    // Only O_NONBLOCK changes; the descriptor's other status flags are written back as they were
    // read.
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(fd, F_SETFL, flags) == 0;
}

// Connects without blocking, then waits for the outcome within the bounds.
static int connectBounded(int fd, const struct sockaddr_in *peer, kx_Wait *wait) {
    if (!setBlocking(fd, 0))
        return 0;
    if (connect(fd, (const struct sockaddr *)peer, sizeof *peer) < 0) {
        if (errno != EINPROGRESS || !waitReady(fd, POLLOUT, wait))
            return 0;
        // A socket becomes writable when the attempt ends, whether it succeeded or not, so the
        // outcome has to be fetched with SO_ERROR and put into errno for the caller.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
            return 0;
        if (error != 0) {
            errno = error;
            return 0;
        }
    }
    // Blocking mode has to come back, because kx_readAll and kx_writeAll treat a call that would
    // block as a failure.
    return setBlocking(fd, 1);
}

// Returns a connected descriptor that the caller must close, or 0 with errno set and *failedStep
// naming the call that failed. An expired deadline is reported as "connect" before any socket is
// made.
int kx_connectBounded(int address, int port, kx_Wait *wait, const char **failedStep) {
    *failedStep = "connect";
    if (!beforeDeadline(wait))
        return 0;
    int fd = awayFromZero(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd < 0) {
        *failedStep = "socket";
        return 0;
    }
    struct sockaddr_in peer = kx_socketAddress(address, port);
    int connected = isBounded(wait) ? connectBounded(fd, &peer, wait)
                                    : connect(fd, (struct sockaddr *)&peer, sizeof peer) == 0;
    if (!connected) {
        // close may change errno, which the caller still needs to report why connecting failed.
        int saved = errno;
        close(fd);
        errno = saved;
        return 0;
    }
    return fd;
}

int kx_connectWithin(int address, int port, int milliseconds, const char **failedStep) {
    // A negative or zero time leaves the wait without bounds, so kx_connectBounded makes a plain
    // blocking connect.
    kx_Wait wait = {milliseconds < 0 ? 0 : milliseconds, 0, 0};
    return kx_connectBounded(address, port, &wait, failedStep);
}

// Turns off the gathering of small writes, so a short message leaves at once and does not wait for
// earlier data to be acknowledged.
int kx_sendWithoutDelay(int fd) {
    int on = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

int kx_setSilenceLimit(int fd, int milliseconds) {
    // 1500 ms becomes 1 s and 500000 µs. Zero means no limit to the system. The limit holds for
    // each read or write call, not for a transfer as a whole.
    struct timeval limit = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// Must be called right after the failed read or write, before another call can change errno.
int kx_timedOut() { return errno == EAGAIN || errno == EWOULDBLOCK; }

int kx_readAll(int fd, void *buffer, int length) {
    char *p = (char *)buffer;
    for (int done = 0; done < length;) {
        ssize_t n = read(fd, p + done, (size_t)(length - done));
        // The end of the stream and an error both give 0, even when part of the data has been
        // read; those bytes are gone from the stream.
        if (n <= 0)
            return 0;
        done += (int)n;
    }
    return length;
}

int kx_writeOnce(int fd, const void *buffer, int length) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return where SIGPIPE could
    // end the process. Descriptors that are not sockets, such as pipes, refuse send with ENOTSOCK
    // and get a plain write.
    ssize_t n = send(fd, buffer, (size_t)length, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK)
        n = write(fd, buffer, (size_t)length);
    return (int)n;
}

int kx_writeAll(int fd, const void *buffer, int length) {
    const char *p = (const char *)buffer;
    for (int done = 0; done < length;) {
        // A call may take fewer bytes than offered, so the loop goes on from the first unsent
        // byte.
        int n = kx_writeOnce(fd, p + done, length - done);
        if (n <= 0)
            return 0;
        done += n;
    }
    return length;
}

// Moves length bytes with calls that never block, waiting under the bounds whenever the
// socket has nothing to give (receiving) or no room to take more (sending).
static int transferBounded(int fd, char *bytes, int length, int sending, kx_Wait *wait) {
    if (!beforeDeadline(wait))
        return 0;
    for (int done = 0; done < length;) {
        size_t left = (size_t)(length - done);
        // MSG_DONTWAIT applies to this one call, so the descriptor itself stays in blocking mode.
        ssize_t n = sending ? send(fd, bytes + done, left, MSG_NOSIGNAL | MSG_DONTWAIT)
                            : recv(fd, bytes + done, left, MSG_DONTWAIT);
        // Bytes are tried for first and waited for only when none can move. Every wait gets the
        // full silence limit again, but the deadline covers the entire transfer.
        if (n > 0)
            done += (int)n;
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return 0;
        else if (!waitReady(fd, sending ? POLLOUT : POLLIN, wait))
            return 0;
    }
    return length;
}

int kx_readAllBounded(int fd, void *buffer, int length, kx_Wait *wait) {
    if (!isBounded(wait))
        return kx_readAll(fd, buffer, length);
    return transferBounded(fd, (char *)buffer, length, 0, wait);
}

// The buffer is only read from: sending never writes through the pointer.
int kx_writeAllBounded(int fd, const void *buffer, int length, kx_Wait *wait) {
    if (!isBounded(wait))
        return kx_writeAll(fd, buffer, length);
    return transferBounded(fd, (char *)buffer, length, 1, wait);
}

// A negative time waits for ever and 0 only polls. A time-out and a failed select both return 0.
// The descriptor must be below FD_SETSIZE to fit the set.
static int waitFor(int fd, int forWriting, int milliseconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval limit = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    struct timeval *wait = milliseconds < 0 ? 0 : &limit;
    int n = forWriting ? select(fd + 1, 0, &set, 0, wait) : select(fd + 1, &set, 0, 0, wait);
    return n > 0;
}

int kx_waitReadable(int fd, int milliseconds) { return waitFor(fd, 0, milliseconds); }
int kx_waitWritable(int fd, int milliseconds) { return waitFor(fd, 1, milliseconds); }

// Asks for a receive buffer of the given bytes. The system caps SO_RCVBUF at
// net.core.rmem_max; SO_RCVBUFFORCE goes beyond it where the caller may (CAP_NET_ADMIN).
// Whatever the system grants is kept: a smaller buffer still works, it holds less.
static void askForReceiveBuffer(int fd, int bytes) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int granted = 0;
    socklen_t length = sizeof granted;
    // The system reports twice what it counts against the request (its own overhead).
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) == 0 && granted < 2 * bytes)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
}

int kx_openNotifySocket(int *port, const char **failedStep) {
    int fd = awayFromZero(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd < 0) {
        *failedStep = "failed opening datagram socket";
        return 0;
    }
    askForReceiveBuffer(fd, KX_NOTIFY_RECEIVE_BUFFER);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    struct sockaddr_in local = kx_socketAddress(htonl(INADDR_ANY), 0);
    if (bind(fd, (struct sockaddr *)&local, sizeof local) < 0) {
        *failedStep = "binding datagram socket failed";
        close(fd);
        return 0;
    }
    socklen_t length = sizeof local;
    if (getsockname(fd, (struct sockaddr *)&local, &length) < 0) {
        *failedStep = "getsockname failed";
        close(fd);
        return 0;
    }
    *port = ntohs(local.sin_port);
    return fd;
}

int kx_receiveNotification(int fd, kx_notify_message_t *m, int *sender) {
    struct sockaddr_in from;
    socklen_t fromLength = sizeof from;
    // With MSG_TRUNC the result is the datagram's real length, so one longer than the message is
    // refused instead of being accepted cut off. *m may be overwritten even then, but *sender is
    // not.
    ssize_t n = recvfrom(fd, m, sizeof *m, MSG_TRUNC, (struct sockaddr *)&from, &fromLength);
    if (n != (ssize_t)sizeof *m)
        return 0;
    *sender = (int)from.sin_addr.s_addr;
    return 1;
}

// The port text is taken modulo 65536, so "70000" gives 4464, and text without leading digits
// gives 0.
int kx_udpDestination(const char *host, const char *port, struct sockaddr_in *to) {
    int address;
    if (!kx_resolve(host, &address))
        return 0;
    *to = kx_socketAddress(address, atoi(port) % 65536);
    return 1;
}

// Failure shows as a negative result here, not as 0 like in the connecting helpers.
int kx_udpSendSocket() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return fd;
}

int kx_ownAddress(char address[4]) {
    char name[256];
    if (gethostname(name, 255) < 0)
        return 0;
    // A host name cut to fit may come back without its NUL.
    name[255] = 0;
    int found;
    if (!kx_resolve(name, &found))
        return 0;
    // The four bytes are copied in network order, the first part of the dotted quad first.
    memcpy(address, &found, 4);
    return 1;
}

char *kx_addressText(char *text, int address) {
    const unsigned char *a = (const unsigned char *)&address;
    snprintf(text, 16, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return text;
}

char *kx_ethernetText(char *text, const char *address) {
    // Read as signed char, a byte such as 0xab could be widened to ffffffab in the output. The
    // text needs 18 bytes: 17 characters and the NUL.
    const unsigned char *e = (const unsigned char *)address;
    snprintf(text, 18, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x", e[0], e[1], e[2], e[3], e[4], e[5]);
    return text;
}

int kx_parseEthernetAddress(const char *text, char separator, char address[6]) {
    // The format is a local array so that the separator can be put into it: '-' makes it
    // "%x-%x-%x-%x-%x-%x".
    char format[] = "%x:%x:%x:%x:%x:%x";
    for (char *p = format; *p != 0; p++)
        if (*p == ':')
            *p = separator;
    unsigned f[6];
    if (sscanf(text, format, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 6)
        return 0;
    for (int i = 0; i < 6; i++)
        address[i] = (char)(f[i] & 0xff);
    return 1;
}
