// swdiag's options: each one request or a short series of requests against the switch.
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "kx_net.h"
#include "swdiag.h"

static kx_int64 jw_good[JW_MAX_PORTS];
static kx_int64 jw_bad[JW_MAX_PORTS];

// Asks a running link test to stop after its exchange. Interrupted transfers resume, so a
// switch that has stopped answering would hold the test for ever: a second signal before
// the test has ended takes the signal's usual course and ends the program.
static void signal_handler(int sig) {
    if (client != 0 && client->signaled == 0) {
        client->signaled = 1;
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// One 64-bit counter: hexadecimal when the high half is used, else decimal.
static char *string64(char *s, unsigned low, unsigned high) {
    if (high != 0)
        sprintf(s, "0x%X%08X", high, low);
    else
        sprintf(s, "%u", low);
    return s;
}

const char *argumentOf(int argc, char **argv, int i, const char *complaint) {
    if (i + 1 >= argc) {
        printf("%s", complaint);
        usage(0);
    }
    return argv[i + 1];
}

long long numberOf(const char *word, NumberNotation notation, long long low, long long high,
                   const char *complaint) {
    long long value;
    if (!parseNumber(word, notation, low, high, &value)) {
        printf("%s", complaint);
        usage(0);
    }
    return value;
}

static int ethernetPortOf(int argc, char **argv, int i) {
    const char *complaint = "expected ethernet port\n";
    return (int)numberOf(argumentOf(argc, argv, i, complaint), DECIMAL, 0, INT_MAX, complaint);
}

static int mtuOf(int argc, char **argv, int i) {
    const char *word = argumentOf(argc, argv, i, "expected mtu\n");
    char complaint[40];
    snprintf(complaint, sizeof complaint, "mtu must be from %d to %d\n", KX_LINK_MIN_MTU,
             KX_LINK_MAX_MTU);
    return (int)numberOf(word, DECIMAL, KX_LINK_MIN_MTU, KX_LINK_MAX_MTU, complaint);
}

static int checkEthernetPort(int argc, char **argv, int i) {
    ethernetPortOf(argc, argv, i);
    return i + 2;
}

static int checkMtu(int argc, char **argv, int i) {
    mtuOf(argc, argv, i);
    return i + 2;
}

static int skipTaskname(int, char **, int i) { return i + 2; }

static int skipWebPassword(int argc, char **, int i) { return i + 2 < argc ? i + 3 : argc; }

static int getVersionString(int, char **argv, int i) {
    char version[KX_VERSION_LENGTH];
    if (!client->getVersionString(version))
        fail(argv[i]);
    printf("%s\n", version);
    return i + 1;
}

static int reboot(int, char **argv, int i) {
    if (!client->reboot())
        fail(argv[i]);
    return i + 1;
}

static int getUptime(int, char **, int i) {
    int uptime = client->getUptime();
    printf("%d second%s\n", uptime, uptime == 1 ? "" : "s");
    return i + 1;
}

static int getExtendedValues(int, char **, int i) {
    int count = client->getExtendedCount();
    for (int j = 0; j < count; j++)
        printf("%d. %d\n", j, client->getExtendedValue(j));
    return i + 1;
}

static int getEthernetAddress(int, char **argv, int i) {
    char address[6], text[18];
    if (!client->getEthernetAddress(address))
        fail(argv[i]);
    printf("%s\n", kx_ethernetText(text, address));
    return i + 1;
}

static int getActiveEthernetPort(int, char **, int i) {
    printf("port %d is active.\n", client->getActiveEthernetPort());
    return i + 1;
}

static int setActiveEthernetPort(int argc, char **argv, int i) {
    if (!client->setActiveEthernetPort(ethernetPortOf(argc, argv, i)))
        fail(argv[i]);
    getActiveEthernetPort(argc, argv, i);
    return i + 2;
}

static int serialTest(int, char **argv, int i) {
    int result = 0;
    if (!client->serial(&result, 0, 0, 0, 0, 0, 0))
        fail(argv[i]);
    printf("result value is %d, contents of buffers depends on you\n", result);
    return i + 1;
}

static int stopUpdate(int, char **argv, int i) {
    if (!client->stopUpdate())
        fail(argv[i]);
    return i + 1;
}

static int startUpdate(int, char **argv, int i) {
    if (!client->startUpdate())
        fail(argv[i]);
    return i + 1;
}

static int debug(int, char **argv, int i) {
    if (!client->debug())
        fail(argv[i]);
    return i + 1;
}

static void installSignalHandler() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = signal_handler;
    action.sa_flags = SA_RESTART;  // an interrupted transfer completes; the test then ends
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, 0);
    sigaction(SIGTERM, &action, 0);
}

static int testLink(int argc, char **argv, int i) {
    installSignalHandler();
    int mtu = mtuOf(argc, argv, i);
    time_t started = time(0);
    int received = client->testLink(mtu);
    time_t ended = time(0);
    // The test leaves its connection streaming messages of mtu bytes: end it, so that
    // the next option opens a connection of its own instead of waiting on this one.
    client->close();
    if (ended == started || received == 0)
        fail(argv[i]);
    double mbps = mtu * 8.0 * received / (double)(ended - started) / 1000000.0;
    printf("%d received. %2.2f mbps\n", received, mbps);
    return i + 2;
}

static int setWebPassword(int argc, char **argv, int i) {
    if (i + 2 < argc) {
        if (!client->setWebPassword(argv[i + 1], argv[i + 2]))
            fail(argv[i]);
        return i + 3;
    }
    if (!client->setWebPassword(0, 0))
        fail(argv[i]);
    return argc;
}

static int lock(int, char **, int i) {
    client->disableTask("tSnmpd");
    client->disableTask("flash");
    client->disableTask("ucflash");
    client->disableTask("test");
    return i + 1;
}

static int disable(int argc, char **argv, int i) {
    const char *taskname = argumentOf(argc, argv, i, "expected taskname\n");
    if (!client->disableTask(taskname))
        fail(argv[i]);
    return i + 2;
}

static int getPacketCounts(int, char **argv, int i) {
    kx_int64 *good, *bad;
    int n = client->getPacketCounters(&good, &bad);
    if (n == 0)
        fail(argv[i]);
    if (n > KX_MAX_PORTS)
        n = KX_MAX_PORTS;  // the reply holds no more, whatever the switch claims
    for (int j = 0; j < n; j++) {
        char goodText[40], badText[40];
        printf("%d. %s/%s\n", j, string64(goodText, good[j].low, good[j].high),
               string64(badText, bad[j].low, bad[j].high));
    }
    return i + 1;
}

static int getJwPacketCounts(int, char **argv, int i) {
    int n = client->jw_getPacketCounters(jw_good, jw_bad);
    // The port-state request leaves its connection open, and the switch answers nothing
    // more on it: end it, so that the next option opens a connection of its own.
    client->close();
    if (n == 0)
        fail(argv[i]);
    printf("xbar port good bad\n");
    for (int j = 0; j < n; j++)
        printf("%d %d %d %d\n", j / JW_PORTS_PER_XBAR + 1, j % JW_PORTS_PER_XBAR + 1,
               jw_good[j].low.get(), jw_bad[j].low.get());
    return i + 1;
}

const Option options[] = {
    {"-get-version-string", getVersionString, 0},
    {"-reboot", reboot, 0},
    {"-get-uptime", getUptime, 0},
    {"-get-extended-values", getExtendedValues, 0},
    {"-get-ethernet-address", getEthernetAddress, 0},
    {"-get-active-ethernet-port", getActiveEthernetPort, 0},
    {"-set-active-ethernet-port", setActiveEthernetPort, checkEthernetPort},
    {"-serial-test", serialTest, 0},
    {"-stop-update", stopUpdate, 0},
    {"-start-update", startUpdate, 0},
    {"-debug", debug, 0},
    {"-test-link", testLink, checkMtu},
    {"-notify", notify, checkNotify},
    {"-set-web-password", setWebPassword, skipWebPassword},
    {"-lock", lock, 0},
    {"-disable", disable, skipTaskname},
    {"-get-packet-counts", getPacketCounts, 0},
    {"-get-jw-packet-counts", getJwPacketCounts, 0},
};

const int numOptions = sizeof options / sizeof options[0];
