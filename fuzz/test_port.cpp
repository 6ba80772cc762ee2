// Fuzz target: the test-port client fed an arbitrary reply stream. The client is given one
// end of a socket pair instead of a connection to a switch; the other end already holds
// the stream and then ends it, and a thread swallows whatever the client writes so that no
// request blocks. Input: the request kind (1 byte), a parameter (4 bytes), the stream.
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "fuzz_support.h"
#include "kx_TestClient.h"

#define PREFIX 5
#define MAX_STREAM 65536

// A test-port client whose connection is handed to it.
class StreamClient : public kx_TestClient {
public:
    void attach(int descriptor) {
        fd = descriptor;
        ipAddress = 0;  // never reconnect: the stream is all there is
    }
    int connection() const { return fd; }
};

static unsigned parameterOf(const uint8_t *data) {
    return (unsigned)data[1] << 24 | (unsigned)data[2] << 16 | (unsigned)data[3] << 8 | data[4];
}

static void jwRequest(StreamClient &client, int kind, unsigned parameter) {
    static kx_int64 good[JW_MAX_PORTS], bad[JW_MAX_PORTS];
    int invalidRoutes[JW_MAX_PORTS] = {0};
    int port = -1;
    if (kind == 0) {
        int n = client.jw_getPacketCounters(good, bad);
        if (n < 0 || n > JW_MAX_PORTS)
            abort();
    } else {
        int *portPointer = parameter & 1 ? &port : 0;
        int changed = client.jw_getInvalidRoutes(invalidRoutes, portPointer);
        if (changed && portPointer != 0 && (port < 0 || port >= JW_MAX_PORTS))
            abort();
    }
}

// Bytes the client must not write: a failed request leaves the caller's buffers alone, and
// a good one writes no further than the reply field it copies.
#define GUARD 0x5a

static void guard(char *bytes, size_t length) { memset(bytes, GUARD, length); }

static void checkUntouched(const char *bytes, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (bytes[i] != GUARD)
            abort();
}

static void serialRequest(StreamClient &client, unsigned parameter) {
    static char tx[KX_SERIAL_MAX_PAYLOAD], rx[KX_SERIAL_MAX_PAYLOAD];
    int txlen = (int)((parameter & 0xFFFF) % (KX_SERIAL_MAX_PAYLOAD + 1));
    int rxlen = (int)((parameter >> 16) % (KX_SERIAL_MAX_PAYLOAD + 1));
    guard(rx, sizeof rx);
    int result = GUARD;
    if (!client.serial(&result, 1, 2, txlen, tx, rxlen, rx)) {
        checkUntouched(rx, sizeof rx);
        if (result != GUARD)
            abort();
    } else {
        checkUntouched(rx + rxlen, sizeof rx - (size_t)rxlen);
    }
}

// The version text (at most 200 characters) or the Ethernet address (6 bytes), and
// nothing else of the caller's room, or nothing at all on failure.
static void textRequest(StreamClient &client, int kind) {
    char text[KX_VERSION_LENGTH + 16];
    guard(text, sizeof text);
    int done = kind == 0 ? client.getVersionString(text) : client.getEthernetAddress(text);
    if (!done)
        checkUntouched(text, sizeof text);
    else if (kind == 0)
        checkUntouched(text + strlen(text) + 1, sizeof text - strlen(text) - 1);
    else
        checkUntouched(text + 6, sizeof text - 6);
    if (done && kind == 0 && strlen(text) >= KX_VERSION_LENGTH)
        abort();
}

static int linkMtu(unsigned parameter) {
    return KX_LINK_MIN_MTU + (int)(parameter % (KX_LINK_MAX_MTU - KX_LINK_MIN_MTU + 1));
}

static void request(StreamClient &client, int kind, unsigned parameter) {
    kx_int64 *good, *bad;
    switch (kind) {
    case 0: textRequest(client, 0); break;
    case 1: client.reboot(); break;
    case 2: client.debug(); break;
    case 3: client.stopUpdate(); break;
    case 4: client.startUpdate(); break;
    case 5: client.getUptime(); break;
    case 6: client.getExtendedCount(); break;
    case 7: client.getExtendedValue((int)parameter); break;
    case 8: textRequest(client, 8); break;
    case 9: client.getActiveEthernetPort(); break;
    case 10: client.setActiveEthernetPort((int)parameter); break;
    case 11: client.setNotify("\x7f\0\0\x01", 5000, (int)parameter, ~(int)parameter); break;
    case 12: client.setWebPassword("admin", "secret"); break;
    case 13: client.disableTask("tShell"); break;
    case 14: client.getPacketCounters(&good, &bad); break;
    case 15: jwRequest(client, 0, parameter); break;
    case 16: jwRequest(client, 1, parameter); break;
    case 17: client.testLink(linkMtu(parameter)); break;
    default: serialRequest(client, parameter); break;
    }
}

static void swallow(int fd) {
    char sink[16384];
    while (read(fd, sink, sizeof sink) > 0) {
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready = (kxfuzz::quietPrinter(), 1);
    (void)ready;
    if (size < PREFIX || size - PREFIX > MAX_STREAM)
        return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        abort();
    size_t length = size - PREFIX;
    if (length > 0 && write(pair[1], data + PREFIX, length) != (ssize_t)length)
        abort();
    shutdown(pair[1], SHUT_WR);
    std::thread drain(swallow, pair[1]);
    {
        StreamClient client;
        client.attach(pair[0]);
        request(client, data[0] % 19, parameterOf(data));
        if (client.connection() != 0)
            client.close();  // the jw requests and the link test leave it open
    }
    drain.join();
    close(pair[1]);
    return 0;
}
