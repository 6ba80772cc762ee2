// Client of a switch's test port (TCP 4002). One request is one connection: connect, send
// the key string, one framed request, read one framed reply of the expected size, send a
// farewell byte, close. The object remembers the switch, so each request after the first
// reconnects by itself. The link test and the jw port-state request keep their connection.
#ifndef KX_TESTCLIENT_H
#define KX_TESTCLIENT_H

#include "kx_Component.h"
#include "kx_defines.h"

class kx_TestClient : public kx_Component {
public:
    explicit kx_TestClient(const char *switchname = 0);
    virtual ~kx_TestClient();

    int open(const char *switchname);
    int open(int address);
    int close();
    int read(char *buffer, int length);

    // Bounds every later request of this object: each of its waits on the switch
    // (connecting, writing, waiting for the reply, reading the link test's echoes) gives up
    // once milliseconds have passed since this call, printing "connect timed out", "write
    // timed out" or "read timed out", and the request fails as for a broken connection.
    // The wait before the farewell byte ends there too, silently, as it does after its
    // second. 0 removes the bound; open() keeps it. The KX_TEST_TIMEOUT limit on silence
    // still applies: whichever ends first ends the wait.
    void setDeadline(int milliseconds);

    // Basic requests.
    int getVersionString(char *version);  // version: room for 201 characters
    int reboot();
    int debug();
    int stopUpdate();
    int startUpdate();
    int getUptime();
    int getExtendedCount();
    int getExtendedValue(int index);

    // Requests that carry records.
    int getEthernetAddress(char *address);  // address: 6 bytes
    int getActiveEthernetPort();
    int setActiveEthernetPort(int port);
    int setNotify(const char *ipAddress, int port, int types1_32, int types33_64);
    int setWebPassword(const char *username, const char *password);
    int disableTask(const char *taskname);
    int getPacketCounters(kx_int64 **good, kx_int64 **bad);

    // The older jw family: the caller opens the switch just before each of these.
    int jw_getPacketCounters(kx_int64 *good, kx_int64 *bad);  // 256 entries each
    int jw_getInvalidRoutes(int *invalidRoutes, int *port);   // 256 entries

    // Link test and serial pass-through.
    int testLink(int mtu);
    int serial(int *result, int port, int command, int txlen, char *txbuf, int rxlen,
               char *rxbuf);
    void printBuffer(char *p, int len);

private:
    // The message buffer for large records: the packet-counter reply stays here for the
    // caller, and the link test builds its messages here.
    union {
        char bytes[KX_TEST_MAX_MESSAGE];
        kx_test_link_message_t link;
        kx_test_packet_counters_message_t counters;
    } buffer;

protected:
    int send(const void *m, int size);
    int receive(void *m, int size);
    int read(int fd, void *buffer, int length);
    int write(int fd, const void *buffer, int length);
    int send(void *request, int requestLength, void *response, int responseLength);
    int simpleCommand(int xbar, int type);
    int simpleCommand(int xbar, int type, int integer);
    int integerCommand(int xbar, int type);
    int integerCommand(int xbar, int type, int integer);
    int jw_getPortStates(jw_port_state_message_t *psm);
    jw_port_state_message_t *jw_readPortStates(int *count);

    int fd;         // the open connection, 0 when there is none
    int ipAddress;  // the switch last opened, network byte order; 0 if none

public:
    // Stop flag of a running link test; set by the program's signal handler.
    volatile int signaled;

private:
    void noteWait(int gaveUp, const char *timeoutLine);

    long long deadline;  // kx_clockMilliseconds() at which every wait ends; 0 if none
    int silenceLimit;    // milliseconds a wait may pass without a byte moving; 0 if none
    int timedOut;        // the last failed wait gave up on a bound, and said so

public:
    // Firmware version strings of card microcontrollers: a "Type: <card type> \n" line
    // and "Compiled on:\n<date line>\n<time line>", e.g. "Jul 30 2001" and "14:53:36".
    // A build date is the two lines joined by a blank. The text after each marker, and a
    // date to parse, may hold at most KX_FIRMWARE_TEXT_SIZE - 1 characters (longer input is
    // refused); date, type and name need room for KX_FIRMWARE_TEXT_SIZE characters.
    static char *firmwareGetDate(const char *firmwareVersion, char *date);
    static char *firmwareGetType(const char *firmwareVersion, char *type);
    // name = dir, separator and the firmware file of the card type, e.g. "/images/px6g.hex".
    static char *firmwareGetFilename(const char *firmwareVersion, const char *separator,
                                     const char *dir, char *name);
    // -1 if date1 is earlier than date2, 1 if later, 0 if equal or either cannot be parsed.
    static int firmwareDateCompare(const char *date1, const char *date2);
    // 1 with all six numbers stored (month 0 for an unknown name), 0 on failure.
    static int firmwareDateParse(const char *date, int *month, int *day, int *year, int *hour,
                                 int *minute, int *second);
};

#define KX_FIRMWARE_TEXT_SIZE 255

#endif
