// routealarm: polls jw switches for ports whose invalid-route count changed and reports
// each such port once, as an invalidRouteTrap notification of its own, to a monitoring
// host's UDP port. Passes over the switches are KX_POLL_INTERVAL milliseconds apart.
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "ethernet_argument.h"
#include "kx_TestClient.h"
#include "kx_net.h"
#include "kx_settings.h"
#include "number.h"
#include "print_line.h"

#define INVALID_ROUTE_TRAP 16

// The printer also counts what the library reports: a jw request reports every failure and
// stays silent when the counts are merely unchanged, which is how a quiet switch is told
// from a failed request.
static int reports;
static void countingPrintLine(char *s) {
    reports++;
    printLine(s);
}

struct Watched {
    const char *name;
    char ethernet[6];             // the switch's Ethernet address, read from its argument
    int invalid[JW_MAX_PORTS];    // invalid-route counts last seen, per port index
    char reported[JW_MAX_PORTS];  // ports already reported
};

// Reads the monitoring port and every Ethernet-address argument before anything is sent:
// 0 when one is bad or the switch names and addresses do not pair up.
static int argumentsGood(int argc, char **argv, int first) {
    long long port;
    char ethernet[6];
    if (!parseNumber(argv[2], DECIMAL, 1, 65535, &port) || (argc - first) % 2 != 0)
        return 0;
    for (int k = first + (argc - first) / 2; k < argc; k++)
        if (!parseEthernetArgument(argv[k], ethernet))
            return 0;
    return 1;
}

static void sleepMilliseconds(int milliseconds) {
    struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&wait, 0);
}

static int destinationSocket(const char *host, const char *port, struct sockaddr_in *to) {
    if (!kx_udpDestination(host, port, to)) {
        printf("couldn't get ip address for %s\n", host);
        exit(1);
    }
    int fd = kx_udpSendSocket();
    if (fd < 0) {
        perror("socket failed for fd");
        exit(1);
    }
    return fd;
}

// Proves that every switch answers; changes no remembered count.
static void pollFirstTime(kx_TestClient &client, char **names, int numSwitches) {
    printf("polling the first time");
    for (int s = 0; s < numSwitches; s++) {
        printf("opening connection to %s\n", names[s]);
        int failed = 0, unused[JW_MAX_PORTS];
        if (!client.open(names[s])) {
            printf("open failed for %s\n", names[s]);
            failed = 1;
        } else if (!client.jw_getInvalidRoutes(unused, 0)) {
            printf("jw_getInvalidRoutes failed for %s\n", names[s]);
            failed = 1;
        }
        client.close();
        if (failed) {
            printf("couldn't poll the first time");
            exit(1);
        }
    }
}

static void report(Watched *w, int p, int fd, const struct sockaddr_in *to, int verbose) {
    if (p < 0 || p >= JW_MAX_PORTS) {
        printf("bad port %d\n", p);
        return;
    }
    if (w->reported[p]) {
        printf("duplicate port %d\n", p);
        return;
    }
    w->reported[p] = 1;
    kx_notify_message_t m;
    memset(&m, 0, sizeof m);
    m.type = INVALID_ROUTE_TRAP;
    memcpy(m.ethernet_address, w->ethernet, sizeof m.ethernet_address);
    m.index = p;
    sendto(fd, &m, sizeof m, MSG_DONTWAIT, (const struct sockaddr *)to, sizeof *to);
    if (verbose)
        printf("%s %d %d\n", w->name, p / JW_PORTS_PER_XBAR + 1, p % JW_PORTS_PER_XBAR + 1);
}

// One poll of one switch over a fresh connection, closed again before the next poll.
static void poll(kx_TestClient &client, Watched *w, int fd, const struct sockaddr_in *to,
                 int verbose) {
    if (!client.open(w->name)) {
        printf("open failed for %s\n", w->name);
        return;
    }
    int before = reports, p = -1;
    if (client.jw_getInvalidRoutes(w->invalid, &p))
        report(w, p, fd, to, verbose);
    else if (reports != before)
        printf("jw_getInvalidRoutes failed for %s\n", w->name);
    client.close();
}

int main(int argc, char **argv) {
    kx_Component::initialize(countingPrintLine);
    kx_TestClient client;
    int verbose = argc > 3 && strcmp(argv[3], "-v") == 0;
    int first = verbose ? 4 : 3;
    if (argc < 3 || !argumentsGood(argc, argv, first)) {
        printf("usage: %s <host> <port> [-v] [jw switch names] [jw ethernet addresses]\n",
               argv[0]);
        return 1;
    }
    int interval = kx_intervalMilliseconds(kx_pollInterval);
    if (interval < 0)
        return 1;
    int numSwitches = (argc - first) / 2;
    printf("%d kx switches\n", numSwitches);
    struct sockaddr_in to;
    int fd = destinationSocket(argv[1], argv[2], &to);

    pollFirstTime(client, argv + first, numSwitches);
    printf("forwarding faked invalidRoute traps to %s:%s\n", argv[1], argv[2]);
    Watched *switches = (Watched *)calloc(numSwitches > 0 ? numSwitches : 1, sizeof(Watched));
    if (switches == 0) {
        printf("calloc failed\n");
        return 1;
    }
    for (int s = 0; s < numSwitches; s++) {
        switches[s].name = argv[first + s];
        parseEthernetArgument(argv[first + numSwitches + s], switches[s].ethernet);
    }
    fflush(stdout);
    if (numSwitches == 0)
        for (;;)
            pause();  // nothing to watch: wait to be killed
    for (;;) {
        if (interval > 0)
            sleepMilliseconds(interval);  // between two passes: the first poll was one
        for (int s = 0; s < numSwitches; s++)
            poll(client, &switches[s], fd, &to, verbose);
        fflush(stdout);
    }
}
