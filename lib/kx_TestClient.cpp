// Test-port client: connection handling, framing and every request of the test port.
#include "kx_TestClient.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kx_net.h"
#include "kx_settings.h"

// Talks to a switch's test port in layers. open() connects and sends the key, the two-argument
// send() and receive() each move one length-prefixed message, and the four-argument send() joins
// them into a whole exchange that reconnects when needed and closes at the end. Most request
// methods just fill a message struct and pass it to that exchange. The jw requests and testLink()
// work on the lower layers and leave fd open, which is why open() first closes what it finds.
// Waits share silenceLimit and deadline, and timedOut tells callers that a failure has already
// been printed. The firmware functions at the end are static and touch no connection.
#define KX_UNIT "kx_TestClient"
#include "insist.h"

// The link-test payload: a fixed pattern that the client sends and never checks.
struct LinkPattern {
    char bytes[512];
    constexpr LinkPattern() : bytes() {
        // The values wrap at 256: index 36 gives 255 and index 37 gives 262, stored as 6. The
        // pattern therefore repeats after 256 bytes.
        for (int i = 0; i < 512; i++)
            bytes[i] = (char)(i * 7 + 3);
    }
};
static constexpr LinkPattern ovekLinkPattern;

// Whether a descriptor is a connection: 0 means none, and the library never hands out 0.
static int isConnection(int descriptor) { return descriptor != 0; }

kx_TestClient::kx_TestClient(const char *switchname)
    : fd(0), ipAddress(0), signaled(0), deadline(0), silenceLimit(0), timedOut(0) {
    // The result of open() is dropped. If the name was resolved but the connection failed,
    // ipAddress is already set and the next request tries again.
    if (switchname != 0)
        open(switchname);
}

// Closing sends the farewell byte, so destroying a connected object can block for up to a second.
kx_TestClient::~kx_TestClient() {
    if (isConnection(fd))
        close();
}

// ---- Connection -------------------------------------------------------------------------

int kx_TestClient::open(const char *switchname) {
    insist(validComponent() && switchname != 0);
    signaled = 0;
    int address;
    // The name is resolved before the connection or the remembered switch is touched, so an
    // unknown name leaves both as they were.
    if (!kx_resolve(switchname, &address)) {
        printFormat("can't get IP address of %s", switchname);
        return 0;
    }
    return open(address);
}

int kx_TestClient::open(int address) {
    if (isConnection(fd))
        close();  // a jw request or a link test may have left its connection open
    // Stored before the steps that can fail, so a later request can reconnect to this switch even
    // if this attempt does not succeed.
    ipAddress = address;
    // Key and silence limit are fetched again at each open. The limit lands in the member because
    // the reads and writes that follow use it too.
    const char *key = kx_keyValue(kx_testKey);
    if (key == 0 || !kx_timeoutSetting(kx_testTimeout, &silenceLimit))
        return 0;
    kx_Wait wait = {silenceLimit, deadline, 0};
    const char *failedStep;
    fd = kx_connectBounded(address, KX_TEST_PORT, &wait, &failedStep);
    if (!isConnection(fd)) {
        if (wait.timedOut)
            printFormat("connect timed out");
        else
            printFormat("%s failed", failedStep);
        return 0;
    }
    // The key goes out raw, without the length prefix that requests carry, and in a single write:
    // a short count is treated as a failure. The descriptor is then closed directly, skipping the
    // farewell byte that close() would send.
    if (kx_writeOnce(fd, key, kx_testKey.length) != kx_testKey.length) {
        printFormat("couldn't send key string.\n");
        ::close(fd);
        fd = 0;
        return 0;
    }
    return 1;
}

// Does nothing when there is no connection, so it may be called twice. Once past the insist it
// returns 1, whatever became of the farewell byte.
int kx_TestClient::close() {
    insist(validComponent());
    if (isConnection(fd)) {
        // The farewell waits at most 1000 ms for the socket to take a byte, or less if the
        // deadline comes first. If the wait fails, the byte is skipped and the descriptor is
        // closed all the same.
        kx_Wait farewellWait = {1000, deadline, 0};
        if (kx_waitWritableBounded(fd, &farewellWait)) {
            char farewell = 0;
            kx_writeOnce(fd, &farewell, 1);
        }
        ::close(fd);
    }
    fd = 0;
    return 1;
}

// Reads from the object's own connection and hands back the byte count, which is less than length
// after a failure or time-out.
int kx_TestClient::read(char *buffer, int length) { return read(fd, buffer, length); }

void kx_TestClient::setDeadline(int milliseconds) {
    validComponent();
    // A negative value is reported and the previous deadline stays in force.
    if (milliseconds < 0) {
        insist_report();
        return;
    }
    // Kept as a point in time, not a duration, so all later requests draw on one budget: 5000 set
    // at clock 100000 ends their waits at 105000, however many requests were made by then.
    deadline = milliseconds == 0 ? 0 : kx_clockMilliseconds() + milliseconds;
}

// Records whether a wait gave up on a bound, and says so: the caller's own line for the
// failure then stays unsaid.
void kx_TestClient::noteWait(int gaveUp, const char *timeoutLine) {
    // Assigned on success as well, so the flag describes the latest read or write only.
    timedOut = gaveUp;
    if (gaveUp)
        printFormat("%s", timeoutLine);
}

// The parameters fd and buffer hide the members of the same names; the work is done on what the
// caller passes.
int kx_TestClient::read(int fd, void *buffer, int length) {
    // Cleared before the insists, which can leave the method before noteWait() runs. A flag left
    // from an earlier call would make the caller suppress its own failure message.
    timedOut = 0;
    insist(validComponent());
    insist(isConnection(fd) && buffer != 0 && length > 0);
    kx_Wait wait = {silenceLimit, deadline, 0};
    int n = kx_readAllBounded(fd, buffer, length, &wait);
    noteWait(wait.timedOut, "read timed out");
    return n;
}

int kx_TestClient::write(int fd, const void *buffer, int length) {
    timedOut = 0;
    insist(validComponent());
    insist(isConnection(fd) && buffer != 0 && length > 0);
    kx_Wait wait = {silenceLimit, deadline, 0};
    int n = kx_writeAllBounded(fd, buffer, length, &wait);
    noteWait(wait.timedOut, "write timed out");
    return n;
}

// ---- Framing and the request/reply exchange ---------------------------------------------

int kx_TestClient::send(const void *m, int size) {
    insist(isConnection(fd));
    insist(m != 0 && size >= 1 && size <= KX_TEST_MAX_MESSAGE);
    insist(validComponent());
    // The prefix counts the message without itself: an 8-byte message puts 12 bytes on the wire, 4
    // for the length and 8 for the data.
    kx_int length = size;
    int n = write(fd, &length, 4);
    if (n != 4) {
        // After a time-out noteWait() has already printed its line, so a second one is held back.
        if (!timedOut)
            printf("wrote %d, expected %d\n", n, 4);
        return 0;
    }
    n = write(fd, m, size);
    if (n != size) {
        if (!timedOut)
            printf("wrote %d, expected %d\n", n, size);
        return 0;
    }
    return 1;
}

int kx_TestClient::receive(void *m, int size) {
    insist(validComponent());
    kx_int length;
    if (read(fd, &length, 4) != 4) {
        if (!timedOut)
            printFormat("read of size field failed");
        return 0;
    }
    // Only the exact size is accepted. On a mismatch the body stays unread in the connection,
    // which is then useless for another reply; the four-argument send() closes it.
    if (length != size) {
        printFormat("unexpected size %d, expected %d", length.get(), size);
        return 0;
    }
    if (read(fd, m, size) != size) {
        if (!timedOut)
            printFormat("failed to read %d bytes", size);
        return 0;
    }
    return 1;
}

// request and response may be the same memory, as in most callers here: the request is fully
// written before the first reply byte is stored. The two lengths are independent, so one struct
// can serve a long request with a short reply or the reverse.
int kx_TestClient::send(void *request, int requestLength, void *response, int responseLength) {
    insist(validComponent());
    insist(request != 0 && response != 0);
    if (!isConnection(fd) && ipAddress != 0)
        open(ipAddress);
    // Catches both a failed reconnect and an object that has not been given a switch yet.
    insist(isConnection(fd));
    if (!send(request, requestLength)) {
        printFormat("send failed");
        close();
        return 0;
    }
    if (!receive(response, responseLength)) {
        printFormat("receive failed");
        close();
        return 0;
    }
    // The reply is complete by now. Closing here is what makes the next request start with a fresh
    // connection and key.
    if (!close()) {
        printFormat("close failed");
        return 0;
    }
    return 1;
}

// The reply has the same layout as the request and overwrites it. Its contents are not examined;
// receiving it in the right size counts as success.
int kx_TestClient::simpleCommand(int xbar, int type) {
    insist(validComponent());
    kx_test_message_t m;
    m.type = type;
    m.xbar = xbar;
    return send(&m, sizeof m, &m, sizeof m);
}

int kx_TestClient::simpleCommand(int xbar, int type, int integer) {
    insist(validComponent());
    kx_test_int_message_t m;
    m.tp.type = type;
    m.tp.xbar = xbar;
    m.integer = integer;
    // The integer travels only outward: the reply is just the leading tp part.
    return send(&m, sizeof m, &m, sizeof m.tp);
}

int kx_TestClient::integerCommand(int xbar, int type) {
    insist(validComponent());
    kx_test_int_message_t m;
    m.tp.type = type;
    m.tp.xbar = xbar;
    // The reverse of the simple command with an integer: the short header goes out and the longer
    // record comes back. A failed exchange returns 0, which a caller cannot tell from a value of
    // 0.
    if (!send(&m, sizeof m.tp, &m, sizeof m))
        return 0;
    return m.integer;
}

int kx_TestClient::integerCommand(int xbar, int type, int integer) {
    insist(validComponent());
    kx_test_int_message_t m;
    m.tp.type = type;
    m.tp.xbar = xbar;
    m.integer = integer;
    // The same integer field carries the argument out and the result back.
    if (!send(&m, sizeof m, &m, sizeof m))
        return 0;
    return m.integer;
}

// ---- Basic requests ---------------------------------------------------------------------

int kx_TestClient::getVersionString(char *version) {
    insist(validComponent());
    insist(version != 0);
    kx_test_version_string_message_t m;
    memset(&m, 0, sizeof m);
    m.tp.type = KX_TEST_VERSION_STRING;
    // Only the header is sent; the text comes back in the full record.
    if (!send(&m, sizeof m.tp, &m, sizeof m))
        return 0;
    // The array is filled from the network and need not contain a terminator, without which strcpy
    // would run past its end.
    m.version[KX_VERSION_LENGTH - 1] = 0;
    strcpy(version, m.version);
    return 1;
}

int kx_TestClient::reboot() { return simpleCommand(0, KX_TEST_REBOOT); }
int kx_TestClient::debug() { return simpleCommand(0, KX_TEST_DEBUG); }
int kx_TestClient::stopUpdate() { return simpleCommand(0, KX_TEST_STOP_UPDATE); }
int kx_TestClient::startUpdate() { return simpleCommand(0, KX_TEST_START_UPDATE); }
int kx_TestClient::getUptime() { return integerCommand(0, KX_TEST_GET_UPTIME); }
int kx_TestClient::getExtendedCount() { return integerCommand(0, KX_TEST_GET_EXTENDED_COUNT); }

int kx_TestClient::getExtendedValue(int index) {
    return integerCommand(0, KX_TEST_GET_EXTENDED_VALUE, index);
}

// ---- Record requests --------------------------------------------------------------------

int kx_TestClient::getEthernetAddress(char *address) {
    insist(validComponent() && address != 0);
    kx_test_ethernet_address_message_t m;
    memset(&m, 0, sizeof m);
    m.tp.type = KX_TEST_GET_ETHERNET_ADDRESS;
    if (!send(&m, sizeof m, &m, sizeof m))
        return 0;
    // Raw bytes, not text: no terminator is added.
    memcpy(address, m.address, sizeof m.address);
    return 1;
}

int kx_TestClient::getActiveEthernetPort() {
    return integerCommand(0, KX_TEST_GET_ACTIVE_ETHERNET_PORT);
}

int kx_TestClient::setActiveEthernetPort(int port) {
    return simpleCommand(0, KX_TEST_SET_ACTIVE_ETHERNET_PORT, port);
}

int kx_TestClient::setNotify(const char *ipAddress, int port, int types1_32, int types33_64) {
    insist(validComponent());
    kx_test_set_notify_message_t m;
    memset(&m, 0, sizeof m);
    m.tp.type = KX_TEST_SET_NOTIFY;
    // ipAddress here is the parameter, not the member, and points to raw address bytes rather than
    // a dotted string. Null leaves the field zero from the memset.
    if (ipAddress != 0)
        memcpy(m.ip_address, ipAddress, sizeof m.ip_address);
    m.port = port;
    m.types[0] = types1_32;
    m.types[1] = types33_64;
    return send(&m, sizeof m, &m, sizeof m.tp);
}

int kx_TestClient::setWebPassword(const char *username, const char *password) {
    insist(validComponent());
    kx_test_web_password_message_t m;
    memset(&m, 0, sizeof m);
    // If either pointer is null, both fields are sent empty.
    if (username != 0 && password != 0) {
        // Strictly less, so that the terminator fits as well. A longer string is refused, not cut.
        insist(strlen(username) < sizeof m.username && strlen(password) < sizeof m.password);
        strcpy(m.username, username);
        strcpy(m.password, password);
    }
    m.tp.type = KX_TEST_SET_WEB_PASSWORD;
    return send(&m, sizeof m, &m, sizeof m.tp);
}

int kx_TestClient::disableTask(const char *taskname) {
    insist(validComponent() && taskname != 0);
    kx_test_disable_task_message_t m;
    memset(&m, 0, sizeof m);
    m.tp.type = KX_TEST_DISABLE_TASK;
    // A longer name is cut silently. The last byte is left alone and is still 0 from the memset,
    // so the field stays terminated.
    strncpy(m.taskname, taskname, sizeof m.taskname - 1);
    return send(&m, sizeof m, &m, sizeof m.tp);
}

int kx_TestClient::getPacketCounters(kx_int64 **good, kx_int64 **bad) {
    insist(validComponent() && good != 0 && bad != 0);
    kx_test_message_t request;
    request.type = KX_TEST_GET_PACKET_COUNTERS;
    request.xbar = 0;
    // The reply goes into the object's own buffer, and the caller gets pointers into it. They hold
    // until the next getPacketCounters() or testLink(), which reuse the same union, or until the
    // object ends.
    if (!send(&request, sizeof request, &buffer.counters, sizeof buffer.counters))
        return 0;
    *good = buffer.counters.good;
    *bad = buffer.counters.bad;
    return buffer.counters.numPorts;
}

// ---- jw port states ---------------------------------------------------------------------

int kx_TestClient::jw_getPortStates(jw_port_state_message_t *psm) {
    // There is no reconnect here, unlike in the four-argument send(): the caller must have opened
    // the switch. psm needs room for JW_MAX_PORTS entries, and its first entry doubles as the
    // request.
    insist(psm != 0 && isConnection(fd));
    insist(validComponent());
    memset(&psm[0], 0, sizeof psm[0]);
    psm[0].type = KX_TEST_JW_PORT_STATES;
    if (!send(&psm[0], sizeof psm[0]))
        return 0;
    kx_int length;
    if (read(fd, &length, 4) != 4)
        return 0;
    // The reply's length varies with the number of ports, so receive() with its fixed size cannot
    // be used. With 60-byte records a length of 960 means 16 ports. A negative length turns into a
    // huge unsigned count, which the next test rejects before anything is written to psm.
    unsigned count = (unsigned)length.get() / sizeof psm[0];
    if (count == 0 || count > JW_MAX_PORTS)
        return 0;
    for (unsigned k = 0; k < count; k++)
        if (read(fd, &psm[k], sizeof psm[k]) != (int)sizeof psm[k])
            return 0;
    return (int)count;
}

// The port states of the open jw connection, in a block of room for a whole reply (15 KiB,
// from the heap) that the caller frees, and their number in *count; null after an insist
// report when the room cannot be had or the request fails.
jw_port_state_message_t *kx_TestClient::jw_readPortStates(int *count) {
    jw_port_state_message_t *states =
        (jw_port_state_message_t *)malloc(JW_MAX_PORTS * sizeof(jw_port_state_message_t));
    // *count is not yet set if this fails, so callers must test the returned pointer before using
    // the count.
    insist(states != 0);
    *count = jw_getPortStates(states);
    // The callers index their own arrays by this count, so a value outside 1 to JW_MAX_PORTS must
    // not get past this point.
    if (*count < 1 || *count > JW_MAX_PORTS) {
        free(states);
        insist_report();
        return 0;
    }
    return states;
}

int kx_TestClient::jw_getPacketCounters(kx_int64 *good, kx_int64 *bad) {
    insist(good != 0);
    insist(bad != 0);
    insist(validComponent());
    int n;
    jw_port_state_message_t *states = jw_readPortStates(&n);
    if (states == 0)
        return 0;
    // Only the first n entries of good and bad are written; the rest keep their old contents.
    for (int k = 0; k < n; k++) {
        good[k].high = states[k].good_high;
        good[k].low = states[k].good_low;
        bad[k].high = states[k].bad_high;
        bad[k].low = states[k].bad_low;
    }
    free(states);
    return n;
}

// invalidRoutes holds the counts the caller saw last, and one call reports at most one port. With
// {0, 0, 0} stored and {0, 4, 2} on the switch, the first call stores 4 and sets *port to 1, the
// next stores 2 and sets it to 2, and a third returns 0. A failed request returns 0 too.
int kx_TestClient::jw_getInvalidRoutes(int *invalidRoutes, int *port) {
    insist(invalidRoutes != 0 && validComponent());
    int n;
    jw_port_state_message_t *states = jw_readPortStates(&n);
    if (states == 0)
        return 0;
    int changed = 0;
    // With a null port nothing is compared or stored, and the result 1 only says that the states
    // could be read.
    for (int i = 0; port != 0 && i < n && !changed; i++) {
        if (states[i].bad_routes != invalidRoutes[i]) {
            invalidRoutes[i] = states[i].bad_routes;
            *port = i;
            changed = 1;
        }
    }
    free(states);
    return port == 0 ? 1 : changed;
}

// ---- Link test, serial pass-through, dumps ----------------------------------------------

int kx_TestClient::testLink(int mtu) {
    insist(validComponent() && mtu >= KX_LINK_MIN_MTU && mtu <= KX_LINK_MAX_MTU);
    kx_test_link_message_t *m = &buffer.link;
    // mtu is the size of the whole message, so the payload gets what exceeds KX_LINK_MIN_MTU. The
    // 512-byte pattern starts over when the payload is longer.
    for (int i = 0; i < mtu - KX_LINK_MIN_MTU; i++)
        m->payload[i] = ovekLinkPattern.bytes[i % sizeof ovekLinkPattern.bytes];
    m->header.tp.type = KX_TEST_LINK;
    m->header.tp.xbar = 0;
    m->header.received = 0;
    if (!isConnection(fd) && ipAddress != 0)
        open(ipAddress);
    insist(isConnection(fd));
    // The echoes have no silence limit: the operator ends the test, and a second interrupt
    // ends one whose switch stopped echoing. Only the object's deadline bounds them.
    kx_Wait wait = {0, deadline, 0};
    kx_sendWithoutDelay(fd);  // each message leaves whole at once, the first one too
    // The length prefix is sent once, before the first message. The rounds that follow exchange
    // bare blocks of mtu bytes in both directions.
    kx_int length = mtu;
    kx_writeAllBounded(fd, &length, 4, &wait);
    // Cleared just before the loop, so that a flag left over from an earlier test does not end
    // this one in its first round.
    signaled = 0;
    for (;;) {
        // stop and mtu are set again in each round because the echo is read into the same buffer
        // and overwrites the header.
        m->header.stop = signaled ? 1 : 0;
        m->header.mtu = mtu;
        // The outcome of the write is kept so that a time-out below can be reported for the right
        // direction.
        int sent = kx_writeAllBounded(fd, m, mtu, &wait) == mtu;
        if (!sent || kx_readAllBounded(fd, m, mtu, &wait) != mtu) {
            noteWait(wait.timedOut, sent ? "read timed out" : "write timed out");
            printFormat("send / receive failed");
            return 0;
        }
        if (signaled)
            break;
    }
    // Taken from the last echo, which brought the header back. The connection stays open; the next
    // open() or the destructor closes it.
    return m->header.received;
}

int kx_TestClient::serial(int *result, int port, int command, int txlen, char *txbuf,
                          int rxlen, char *rxbuf) {
    insist(validComponent());
    insist(result != 0);
    // The cast turns a negative length into a large number, so one comparison covers both ends of
    // the range: -1 becomes 4294967295.
    insist((unsigned)txlen <= KX_SERIAL_MAX_PAYLOAD);
    insist((unsigned)rxlen <= KX_SERIAL_MAX_PAYLOAD);
    insist(txbuf != 0 || txlen == 0);
    insist(rxbuf != 0 || rxlen == 0);
    kx_test_serial_message_t m;
    memset(&m, 0, sizeof m);
    m.tp.type = KX_TEST_SERIAL;
    m.port = port;
    m.command = command;
    m.txlen = txlen;
    m.rxlen = rxlen;
    if (txlen > 0)
        memcpy(m.payload, txbuf, (size_t)txlen);
    // The full record travels both ways whatever txlen and rxlen are; the unused part of the
    // outgoing payload is zero from the memset.
    if (!send(&m, sizeof m, &m, sizeof m))
        return 0;
    // Copies as many bytes as the caller asked for, not a length taken from the reply. rxbuf and
    // *result are written only after a successful exchange. The return value 1 speaks for the
    // exchange alone; *result carries what the switch answered.
    if (rxlen > 0)
        memcpy(rxbuf, m.payload, (size_t)rxlen);
    *result = m.result;
    return 1;
}

// Compares ASCII ranges, so unlike isalnum the result does not depend on the locale.
static int isLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void kx_TestClient::printBuffer(char *p, int len) {
    // One row of 16 bytes takes three characters per byte in hex and two in text, plus a
    // terminator: 49 and 33.
    char hex[16 * 3 + 1] = "", text[16 * 2 + 1] = "";
    int used = 0;
    for (int i = 0; i < len; i++) {
        unsigned char c = (unsigned char)p[i];
        // Each piece overwrites the terminator of the one before. For the sixteenth byte the
        // offset is 45, which leaves 4 characters: two digits, a blank and the terminator.
        snprintf(hex + 3 * used, sizeof hex - 3 * used, "%2.2x ", c);
        snprintf(text + 2 * used, sizeof text - 2 * used, "%c ", isLetterOrDigit(c) ? c : '.');
        used++;
        if (i % 16 == 15) {
            printf("%s    %s\n", hex, text);
            // Emptying both rows keeps the check after the loop from printing a full row twice: 16
            // bytes give one row, 20 give a full row and one of 4.
            hex[0] = text[0] = 0;
            used = 0;
        }
    }
    if (hex[0] != 0)
        printf("%s    %s\n", hex, text);
}

// ---- Firmware version strings -----------------------------------------------------------

static const char *const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Rows of (card type name, firmware file name), searched in order.
static const char *const filenames[28] = {
    "CHASSIS PRIMARY", "ch_p.hex",    "CHASSIS SECONDARY", "ch_s.hex",
    "AIRFLOW WATCH",   "airw2.hex",   "AIRFLOW WATCH2",    "airw2.hex",
    "AIRFLOW WATCH4",  "airw4.hex",   "AIRFLOW WATCH6",    "airw6.hex",
    "AIRFLOW WATCH12", "airw12.hex",  "PX2NET",            "px2n.hex",
    "PX6G",            "px6g.hex",    "PX6GV",             "px6gv.hex",
    "PX6K",            "px6k.hex",    "PX6KV",             "px6kv.hex",
    "WIDE CTL",        "pxwc.hex",    "PX6KNT",            "px6knt.hex"};

// Includes the newline, so the text after it starts directly with the date line.
static const char dateMarker[] = "Compiled on:\n";
static const char typeMarker[] = "Type: ";

// 1 when text fits a working buffer; otherwise the text is refused with a report.
static int fitsFirmwareBuffer(size_t length) {
    if (length < KX_FIRMWARE_TEXT_SIZE)
        return 1;
    kx_Component::printFormat("firmware text longer than %d characters refused",
                              KX_FIRMWARE_TEXT_SIZE - 1);
    return 0;
}

// The text that follows marker in firmwareVersion, when it fits a working buffer; null
// after a report when the marker is missing (missing formats the version string) or the
// text is too long.
static const char *textAfter(const char *firmwareVersion, const char *marker,
                             const char *missing) {
    // The first occurrence counts. The result points into the caller's string and runs to its end,
    // not just to the end of the line, and that whole rest is what must fit: the callers strcpy it
    // into buffers of KX_FIRMWARE_TEXT_SIZE.
    const char *found = strstr(firmwareVersion, marker);
    if (found == 0) {
        kx_Component::printFormat(missing, firmwareVersion);
        return 0;
    }
    const char *text = found + strlen(marker);
    return fitsFirmwareBuffer(strlen(text)) ? text : 0;
}

char *kx_TestClient::firmwareGetDate(const char *firmwareVersion, char *date) {
    insist(firmwareVersion != 0 && date != 0);
    const char *text = textAfter(firmwareVersion, dateMarker, "couldn't find date in %s\n");
    if (text == 0)
        return 0;
    // The cutting is done on a copy, so date is written only on success.
    char work[KX_FIRMWARE_TEXT_SIZE];
    strcpy(work, text);
    char *newline = strchr(work, '\n');
    if (newline == 0) {
        printFormat("couldn't find first newline in %s\n", work);
        return 0;
    }
    *newline = ' ';
    // The first newline is already a blank, so this finds the second: "Jul 30 2001\n14:53:36\n..."
    // becomes "Jul 30 2001 14:53:36". Without a second newline the text is kept to its end.
    newline = strchr(newline, '\n');
    if (newline != 0)
        *newline = 0;
    strcpy(date, work);
    return date;
}

char *kx_TestClient::firmwareGetType(const char *firmwareVersion, char *type) {
    insist(firmwareVersion != 0 && type != 0);
    const char *text = textAfter(firmwareVersion, typeMarker, "couldn't find Type in %s\n");
    if (text == 0)
        return 0;
    // The whole remaining text is copied before it is cut, so type needs the full room even for a
    // short name, and holds the uncut text if the end is not found.
    strcpy(type, text);
    // Searches for blank plus newline because a card type may itself contain blanks, as "CHASSIS
    // PRIMARY" does.
    char *end = strstr(type, " \n");
    if (end == 0) {
        printFormat("couldn't find newline in %s\n", type);
        return 0;
    }
    *end = 0;
    return type;
}

char *kx_TestClient::firmwareGetFilename(const char *firmwareVersion, const char *separator,
                                         const char *dir, char *name) {
    insist(firmwareVersion != 0 && separator != 0 && dir != 0 && name != 0);
    char type[KX_FIRMWARE_TEXT_SIZE];
    if (firmwareGetType(firmwareVersion, type) == 0)
        return 0;
    const char *file = 0;
    // Two strings make a row: 28 entries are 14 rows.
    const int rows = (int)(sizeof filenames / sizeof filenames[0]) / 2;
    // The whole name must match, so "PX6K" does not pick the row of "PX6KV".
    for (int row = 0; row < rows && file == 0; row++)
        if (strcmp(type, filenames[2 * row]) == 0)
            file = filenames[2 * row + 1];
    if (file == 0) {
        printFormat("%s is not a known uc type\n", type);
        return 0;
    }
    if (!fitsFirmwareBuffer(strlen(dir) + strlen(separator) + strlen(file)))
        return 0;
    sprintf(name, "%s%s%s", dir, separator, file);
    return name;
}

int kx_TestClient::firmwareDateParse(const char *date, int *month, int *day, int *year,
                                     int *hour, int *minute, int *second) {
    insist(date != 0 && month != 0 && day != 0 && year != 0);
    insist(hour != 0 && minute != 0 && second != 0);
    if (!fitsFirmwareBuffer(strlen(date)))
        return 0;
    // strtok_r writes terminators into the text it splits, so it works on a copy and the caller's
    // date stays intact.
    char work[KX_FIRMWARE_TEXT_SIZE];
    strcpy(work, date);
    // The colon splits the time as well: "Jul 30 2001 14:53:36" yields Jul, 30, 2001, 14, 53 and
    // 36.
    const char *delimiters = " :\n";
    char *rest;
    char *token = strtok_r(work, delimiters, &rest);
    insist(token != 0);
    *month = 0;
    // The comparison is exact and case-sensitive. An unknown name does not fail the parse.
    for (int i = 0; i < 12 && *month == 0; i++)
        if (strcmp(token, months[i]) == 0)
            *month = i + 1;
    // The targets stand in the order of the text, not of the parameters' weight.
    int *numbers[5] = {day, year, hour, minute, second};
    for (int i = 0; i < 5; i++) {
        token = strtok_r(0, delimiters, &rest);
        // A date with too few parts fails here, after the numbers before the gap have already been
        // stored.
        insist(token != 0);
        *numbers[i] = atoi(token);
        // atoi gives 0 for text that is not a number, so this also rejects a day or year without
        // digits. Hour, minute and second may be 0, as at midnight.
        insist(i >= 2 || *numbers[i] != 0);  // day and year are never 0
    }
    return 1;
}

int kx_TestClient::firmwareDateCompare(const char *date1, const char *date2) {
    int a[6], b[6];
    // The parser stores into chosen slots so that index 0 is the year. Dec 30 2000 against Jan 2
    // 2001 is then settled by 2000 < 2001 and gives -1, before the months 12 and 1 are looked at.
    if (!firmwareDateParse(date1, &a[1], &a[2], &a[0], &a[3], &a[4], &a[5]) ||
        !firmwareDateParse(date2, &b[1], &b[2], &b[0], &b[3], &b[4], &b[5]))
        return 0;
    // Fields in order of weight: year, month, day, hour, minute, second.
    for (int i = 0; i < 6; i++)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}
