// udpsend: the sending end of a datagram benchmark. Sends COUNT 32-byte notifications
// (type 1, the index field numbering them from 0) to 127.0.0.1:PORT, RATE of them a
// second in steps of one millisecond (RATE 0: all at once, as fast as the socket takes
// them), then prints one line:
//
//   sent N datagrams in S s
//
//   udpsend PORT COUNT [RATE]
//
// Batches of sendmmsg on a blocking socket with a large send buffer keep the sender far
// ahead of any relay it feeds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int DATAGRAM = 32;
const long BATCH = 256;

// Sends datagrams first to first + n - 1; returns how many went.
long sendRange(int fd, const sockaddr_in &to, long first, long n) {
    static char data[BATCH][DATAGRAM];
    static iovec parts[BATCH];
    static mmsghdr messages[BATCH];
    long sent = 0;
    while (sent < n) {
        int k = (int)std::min(BATCH, n - sent);
        for (int i = 0; i < k; i++) {
            uint32_t type = htonl(1), index = htonl((uint32_t)(first + sent + i));
            memset(data[i], 0, DATAGRAM);
            memcpy(data[i], &type, 4);
            memcpy(data[i] + 24, &index, 4);
            parts[i] = {data[i], DATAGRAM};
            memset(&messages[i], 0, sizeof messages[i]);
            messages[i].msg_hdr.msg_name = (void *)&to;
            messages[i].msg_hdr.msg_namelen = sizeof to;
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        int r = sendmmsg(fd, messages, k, 0);
        if (r <= 0) {
            perror("udpsend: sendmmsg");
            break;
        }
        sent += r;
    }
    return sent;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: udpsend PORT COUNT [RATE]\n");
        return 1;
    }
    long count = atol(argv[2]), rate = argc > 3 ? atol(argv[3]) : 0;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int size = 16 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size);  // beyond wmem_max as root
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)atoi(argv[1]));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    timespec tick;
    clock_gettime(CLOCK_MONOTONIC, &tick);
    long sent = 0;
    for (long ms = 1; sent < count; ms++) {
        long due = rate == 0 ? count : std::min(count, rate * ms / 1000);
        sent += sendRange(fd, to, sent, due - sent);
        if (sent < due)
            break;  // the socket failed
        if (rate == 0)
            continue;
        tick.tv_nsec += 1000000;  // the next millisecond, on an absolute clock: no drift
        if (tick.tv_nsec >= 1000000000) {
            tick.tv_sec++;
            tick.tv_nsec -= 1000000000;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    printf("sent %ld datagrams in %.3f s\n", sent, seconds);
    return sent == count ? 0 : 1;
}
