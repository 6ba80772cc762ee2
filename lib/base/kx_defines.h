// Wire records of the switch services, shared by the client library and anything that
// speaks for a switch. Every record lies in memory exactly as it travels: integers are
// 32-bit two's complement, most significant byte first, whatever the host's byte order;
// character arrays are bytes; records are padded to a multiple of 4 bytes.
#ifndef KX_DEFINES_H
#define KX_DEFINES_H

#include <stddef.h>
#include <stdint.h>

// A 32-bit signed integer stored big-endian. It converts to and from int, so fields are
// read and written like plain ints while the bytes in memory stay in wire order.
class kx_int {
public:
    kx_int() = default;
    kx_int(int value) { set(value); }
    kx_int &operator=(int value) { set(value); return *this; }
    operator int() const { return get(); }

    int get() const {
        return (int)(((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) |
                     ((uint32_t)b[2] << 8) | (uint32_t)b[3]);
    }
    void set(int value) {
        uint32_t v = (uint32_t)value;
        b[0] = (unsigned char)(v >> 24);
        b[1] = (unsigned char)(v >> 16);
        b[2] = (unsigned char)(v >> 8);
        b[3] = (unsigned char)v;
    }

private:
    unsigned char b[4];
};

// A 64-bit counter as two halves; the value is high * 2^32 + low, both halves unsigned.
struct kx_int64 {
    kx_int high;
    kx_int low;
};

// Service ports of a switch.
#define KX_FLASH_PORT 4001
#define KX_TEST_PORT 4002
#define KX_MCU_PORT 4003
#define KX_ROLLCALL_PORT 4004
#define KX_WEB_PORT 80

// ---- Test port --------------------------------------------------------------------------

// Request codes (the type field of every request).
#define KX_TEST_VERSION_STRING 0
#define KX_TEST_REBOOT 1
#define KX_TEST_GET_UPTIME 2
#define KX_TEST_GET_EXTENDED_COUNT 3
#define KX_TEST_GET_EXTENDED_VALUE 4
#define KX_TEST_GET_ETHERNET_ADDRESS 5
#define KX_TEST_SET_ACTIVE_ETHERNET_PORT 6
#define KX_TEST_GET_ACTIVE_ETHERNET_PORT 7
#define KX_TEST_SERIAL 8
#define KX_TEST_DEBUG 9
#define KX_TEST_STOP_UPDATE 10
#define KX_TEST_START_UPDATE 11
#define KX_TEST_LINK 12
#define KX_TEST_SET_NOTIFY 13
#define KX_TEST_SET_WEB_PASSWORD 14
#define KX_TEST_DISABLE_TASK 15
#define KX_TEST_GET_PACKET_COUNTERS 16
#define KX_TEST_JW_PORT_STATES 36

// Largest record either side frames on the test port.
#define KX_TEST_MAX_MESSAGE 8192

// Header of every request and reply.
struct kx_test_message_t {
    kx_int type;
    kx_int xbar;
};

struct kx_test_int_message_t {
    kx_test_message_t tp;
    kx_int integer;
};

#define KX_VERSION_LENGTH 201

struct kx_test_version_string_message_t {
    kx_test_message_t tp;
    char version[KX_VERSION_LENGTH];
    char padding[3];
};

struct kx_test_ethernet_address_message_t {
    kx_test_message_t tp;
    char address[6];
    char padding[2];
};

struct kx_test_set_notify_message_t {
    kx_test_message_t tp;
    char ip_address[4];  // network byte order, first octet first
    kx_int port;
    kx_int types[2];     // masks for types 1-32, then 33-64
};

struct kx_test_web_password_message_t {
    kx_test_message_t tp;
    char username[32];
    char password[32];
};

struct kx_test_disable_task_message_t {
    kx_test_message_t tp;
    char taskname[256];
};

#define KX_MAX_PORTS 384

struct kx_test_packet_counters_message_t {
    kx_test_message_t tp;
    kx_int numPorts;
    kx_int pad;
    kx_int64 good[KX_MAX_PORTS];
    kx_int64 bad[KX_MAX_PORTS];
};

// State of one port of a jw switch. Unlike kx_int64, counters put the low half first.
struct jw_port_state_message_t {
    kx_int type;
    kx_int xbar;
    kx_int port;
    kx_int uptime;
    kx_int good_low;
    kx_int good_high;
    kx_int bad_low;
    kx_int bad_high;
    kx_int timeouts;
    kx_int illegal_symbols;
    kx_int missed_beats;
    kx_int bad_routes;
    kx_int dead_routes;
    kx_int port_state;
    kx_int control;
};

#define JW_MAX_PORTS 256
#define JW_PORTS_PER_XBAR 16

struct kx_test_link_header_t {
    kx_test_message_t tp;
    kx_int mtu;       // size of every message of the test, header included
    kx_int received;  // the switch's count of messages received so far
    kx_int stop;      // 1 when the client's stop flag was raised
};

#define KX_LINK_MIN_MTU ((int)sizeof(kx_test_link_header_t))
#define KX_LINK_MAX_MTU KX_TEST_MAX_MESSAGE

struct kx_test_link_message_t {
    kx_test_link_header_t header;
    char payload[KX_TEST_MAX_MESSAGE - sizeof(kx_test_link_header_t)];
};

#define KX_SERIAL_MAX_PAYLOAD 8160

struct kx_test_serial_message_t {
    kx_test_message_t tp;
    kx_int result;
    kx_int port;
    kx_int command;
    kx_int txlen;
    kx_int rxlen;
    kx_int num_commands;
    char payload[KX_SERIAL_MAX_PAYLOAD];
};

// One pass-through command as a caller may hold it; never sent as it stands.
struct kx_serial_command_t {
    int command;
    int port;
    int txlen;
    int rxlen;
    char *txbuf;
    char *rxbuf;
    int result;
};

// ---- Rollcall ---------------------------------------------------------------------------

#define KX_ROLLCALL_REQUEST 0
#define KX_ROLLCALL_REPLY 1
#define KX_ROLLCALL_ACK 2

struct kx_rollcall_message_t {
    kx_int type;
    kx_int instance;
};

// ---- Notifications ----------------------------------------------------------------------

struct kx_notify_message_t {
    kx_int type;
    char ethernet_address[6];
    char padding[2];
    kx_int slot;
    kx_int low;
    kx_int high;
    kx_int index;
    kx_int partType;
};

#define KX_NUM_TRAP_NAMES 33
#define KX_NUM_TRAP_VARIABLES 5
#define KX_NUM_TABLE_NAMES 24

extern const char *const kx_trap_names[KX_NUM_TRAP_NAMES];
extern const char *const kx_trap_variables[KX_NUM_TRAP_VARIABLES];
extern const char *const kx_table_names[KX_NUM_TABLE_NAMES];

// ---- Layout checks: the records must match the wire byte for byte -----------------------

static_assert(sizeof(kx_int) == 4, "kx_int");
static_assert(sizeof(kx_int64) == 8, "kx_int64");
static_assert(sizeof(kx_test_message_t) == 8, "kx_test_message_t");
static_assert(sizeof(kx_test_int_message_t) == 12, "kx_test_int_message_t");
static_assert(sizeof(kx_test_version_string_message_t) == 212, "version record");
static_assert(offsetof(kx_test_version_string_message_t, version) == 8, "version offset");
static_assert(sizeof(kx_test_ethernet_address_message_t) == 16, "ethernet record");
static_assert(offsetof(kx_test_ethernet_address_message_t, address) == 8, "address offset");
static_assert(sizeof(kx_test_set_notify_message_t) == 24, "set notify record");
static_assert(offsetof(kx_test_set_notify_message_t, port) == 12, "notify port offset");
static_assert(offsetof(kx_test_set_notify_message_t, types) == 16, "notify types offset");
static_assert(sizeof(kx_test_web_password_message_t) == 72, "web password record");
static_assert(offsetof(kx_test_web_password_message_t, password) == 40, "password offset");
static_assert(sizeof(kx_test_disable_task_message_t) == 264, "disable task record");
static_assert(sizeof(kx_test_packet_counters_message_t) == 6160, "packet counters record");
static_assert(offsetof(kx_test_packet_counters_message_t, good) == 16, "good offset");
static_assert(offsetof(kx_test_packet_counters_message_t, bad) == 3088, "bad offset");
static_assert(sizeof(jw_port_state_message_t) == 60, "jw port state record");
static_assert(offsetof(jw_port_state_message_t, bad_routes) == 44, "bad_routes offset");
static_assert(sizeof(kx_test_link_header_t) == 20, "link header");
static_assert(sizeof(kx_test_link_message_t) == 8192, "link message");
static_assert(sizeof(kx_test_serial_message_t) == 8192, "serial message");
static_assert(offsetof(kx_test_serial_message_t, payload) == 32, "serial payload offset");
static_assert(sizeof(kx_rollcall_message_t) == 8, "rollcall message");
static_assert(sizeof(kx_notify_message_t) == 32, "notify message");
static_assert(offsetof(kx_notify_message_t, slot) == 12, "notify slot offset");
static_assert(offsetof(kx_notify_message_t, partType) == 28, "notify partType offset");

#endif
