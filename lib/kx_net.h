// Socket helpers shared by every client of the library: host name resolution, connecting,
// the exact read and write loops, readiness waits, and the receiving side of
// notifications (a UDP socket on an ephemeral port and the workstation's own address).
// Addresses are IPv4 addresses in an int, network byte order. Nothing here reports through
// the line printer: callers word their own failures.
#ifndef KX_NET_H
#define KX_NET_H

#include <netinet/in.h>

#include "kx_defines.h"

// Resolves a host name to its first IPv4 address, or else reads it as a dotted quad.
// Returns 1 and stores the address, or 0. The all-ones address is never a result.
int kx_resolve(const char *name, int *address);

// The IPv4 socket address of address:port.
struct sockaddr_in kx_socketAddress(int address, int port);

// Connects a TCP socket to address:port. Returns the descriptor, always greater than 0,
// or 0; then *failedStep names the call that failed: "socket" or "connect".
int kx_connect(int address, int port, const char **failedStep);

// kx_connect that gives up after the given milliseconds (0 or negative: as long as the
// system lets it). A connection that is not made in time fails at the step "connect" with
// errno ETIMEDOUT. The descriptor returned blocks as usual.
int kx_connectWithin(int address, int port, int milliseconds, const char **failedStep);

// The bounds on the waits of one exchange with a peer, and whether one gave up. Each wait
// lasts at most `silence` milliseconds without a byte moving (0: no such bound) and ends at
// `deadline`, a time on kx_clockMilliseconds (0: none). The caller fills in both and sets
// timedOut to 0; a call that gives up because a bound ran out sets it to 1 (errno is then
// ETIMEDOUT). One is used by one thread at a time, for one exchange or one series of them.
struct kx_Wait {
    int silence;
    long long deadline;
    int timedOut;
};

// Milliseconds on a clock that only moves forward (not the time of day).
long long kx_clockMilliseconds();

// kx_connect, kx_readAll and kx_writeAll under the bounds of wait. A call that finds the
// deadline already passed gives up before it moves anything. Without bounds (silence and
// deadline 0) they block as those do; with bounds each wait is a poll, so a transfer that
// can go at once costs no wait at all.
int kx_connectBounded(int address, int port, kx_Wait *wait, const char **failedStep);
int kx_readAllBounded(int fd, void *buffer, int length, kx_Wait *wait);
int kx_writeAllBounded(int fd, const void *buffer, int length, kx_Wait *wait);

// Waits under the bounds of wait until fd can take data: 1 when it can, 0 on time-out (see
// kx_Wait) or error.
int kx_waitWritableBounded(int fd, kx_Wait *wait);

// Small writes on TCP socket fd leave at once instead of waiting for the peer's
// acknowledgement of what went before (no Nagle). 1, or 0 when the socket refuses.
int kx_sendWithoutDelay(int fd);

// Bounds every later blocking read and write on socket fd: a call that waits more than the
// given milliseconds without moving a byte fails with errno EAGAIN (kx_timedOut then holds).
// Returns 1, or 0 when the socket refuses the bound.
int kx_setSilenceLimit(int fd, int milliseconds);

// Whether the last failed read or write failed because its silence limit ran out.
int kx_timedOut();

// Move exactly length bytes, calling the system again for what is still missing. Return
// length, or 0 as soon as one call moves nothing or fails (also when part of the data
// had already moved). No retry, no time-out. A write to a closed connection fails with an
// error instead of raising SIGPIPE.
int kx_readAll(int fd, void *buffer, int length);
int kx_writeAll(int fd, const void *buffer, int length);

// One write call for all of buffer: the count written, or -1.
int kx_writeOnce(int fd, const void *buffer, int length);

// Wait at most the given milliseconds (negative: without limit) for fd to become readable
// or writable. 1 when it is, 0 on time-out or error.
int kx_waitReadable(int fd, int milliseconds);
int kx_waitWritable(int fd, int milliseconds);

// Notifications come in bursts (a switch reports a storm of events at once): the receiving
// socket asks for room for this many bytes, some ten thousand datagrams and more, so that
// a burst waits there until the receiver has read it.
#define KX_NOTIFY_RECEIVE_BUFFER (16 << 20)

// A UDP socket bound to any local address and a port the system picks, with a receive
// buffer of up to KX_NOTIFY_RECEIVE_BUFFER bytes. Returns the descriptor and stores the
// port, or returns 0; then *failedStep holds the text to print with perror: "failed
// opening datagram socket", "binding datagram socket failed" or "getsockname failed".
int kx_openNotifySocket(int *port, const char **failedStep);

// Receives one datagram on fd. 1 when it is a notification, exactly 32 bytes, stored in
// *m with the sender's address in *sender; 0 for anything else (the datagram is dropped).
int kx_receiveNotification(int fd, kx_notify_message_t *m, int *sender);

// A destination for datagrams named on a command line: the first IPv4 address of host and
// port read as a decimal number (taken modulo 65536). 1, or 0 when host does not resolve.
int kx_udpDestination(const char *host, const char *port, struct sockaddr_in *to);

// A UDP socket for sending, with address reuse on: the descriptor, or -1.
int kx_udpSendSocket();

// The workstation's own IPv4 address: the first address of the local host name (at most
// 255 bytes). Stores its four bytes, first octet first, and returns 1; or returns 0.
int kx_ownAddress(char address[4]);

// Writes an IPv4 address as a dotted quad, first octet first, into text (room for 16).
char *kx_addressText(char *text, int address);

// Writes six bytes as an Ethernet address, "%2.2x:%2.2x:..." (room for 18).
char *kx_ethernetText(char *text, const char *address);

// Reads an Ethernet address written as six hexadecimal fields separated by the given
// character (':' or '.'); text after the sixth field is ignored and each field gives its
// low 8 bits. Returns 1 and stores the six bytes, or 0.
int kx_parseEthernetAddress(const char *text, char separator, char address[6]);

#endif
