// The relay loop. Whatever the socket holds is taken in batches (recvmmsg) and forwarded
// in batches (sendmmsg), so that a burst costs a few system calls per batch rather than
// several per datagram; the 10 ms wait is only for when nothing is waiting.
#include "relay.h"

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "kx_RollcallClient.h"
#include "kx_net.h"
#include "notification_line.h"

#define BATCH 64                      // datagrams taken from the socket in one call
#define RECEIVE_WAIT_MILLISECONDS 10  // the wait for the socket when it is empty

struct Batch {
    kx_notify_message_t messages[BATCH];
    struct sockaddr_in senders[BATCH];
    struct iovec data[BATCH];
    struct mmsghdr received[BATCH];
    struct mmsghdr forwarded[BATCH];
};

static void prepare(Batch *b, const struct sockaddr_in *to) {
    memset(b, 0, sizeof *b);
    for (int k = 0; k < BATCH; k++) {
        b->data[k].iov_base = &b->messages[k];
        b->data[k].iov_len = sizeof b->messages[k];
        b->received[k].msg_hdr.msg_name = &b->senders[k];
        b->received[k].msg_hdr.msg_iov = &b->data[k];
        b->received[k].msg_hdr.msg_iovlen = 1;
        b->forwarded[k].msg_hdr.msg_name = (void *)to;
        b->forwarded[k].msg_hdr.msg_namelen = sizeof *to;
        b->forwarded[k].msg_hdr.msg_iovlen = 1;
    }
}

// Takes up to BATCH datagrams the socket holds, without waiting: their number, 0 if none.
static int receiveBatch(int fd, Batch *b) {
    for (int k = 0; k < BATCH; k++)
        b->received[k].msg_hdr.msg_namelen = sizeof b->senders[k];
    // MSG_TRUNC: the length of each datagram as sent, so that a longer one is told apart.
    int n = recvmmsg(fd, b->received, BATCH, MSG_DONTWAIT | MSG_TRUNC, 0);
    return n > 0 ? n : 0;
}

static int isNotification(const Batch *b, int k) {
    return b->received[k].msg_len == sizeof b->messages[k];
}

// Sends the notifications among the first n datagrams, in order. A datagram the system
// does not take at once is lost, as with one non-blocking send each; the rest still go.
static void forwardBatch(int out, Batch *b, int n) {
    int count = 0;
    for (int k = 0; k < n; k++)
        if (isNotification(b, k))
            b->forwarded[count++].msg_hdr.msg_iov = &b->data[k];
    for (int sent = 0; sent < count;) {
        int taken = sendmmsg(out, b->forwarded + sent, count - sent, MSG_DONTWAIT);
        sent += taken > 0 ? taken : 1;
    }
}

static void printBatch(const Batch *b, int n) {
    for (int k = 0; k < n; k++) {
        if (!isNotification(b, k))
            continue;
        printNotificationLine(b->messages[k], (int)b->senders[k].sin_addr.s_addr);
    }
    fflush(stdout);
}

void relayNotifications(int in, int out, const struct sockaddr_in *to, int verbose) {
    static Batch batch;  // 12 KiB, for the whole run
    prepare(&batch, to);
    fflush(stdout);
    for (;;) {
        int n = receiveBatch(in, &batch);
        if (n == 0) {
            kx_waitReadable(in, RECEIVE_WAIT_MILLISECONDS);
            continue;
        }
        forwardBatch(out, &batch, n);
        if (verbose)
            printBatch(&batch, n);
    }
}
