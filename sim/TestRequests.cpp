// Replies of the test port's request/reply requests.
#include "TestRequests.h"

#include <cstring>

#include "kx_defines.h"

namespace swsim {

namespace {

// A received request, zero-filled to the largest record so every field can be read.
union Request {
    char bytes[KX_TEST_MAX_MESSAGE];
    kx_test_message_t tp;
    kx_test_int_message_t integer;
    kx_test_set_notify_message_t notify;
    kx_test_web_password_message_t password;
    kx_test_disable_task_message_t task;
    kx_test_serial_message_t serial;
};

// Copies the record's memory as it stands, padding included, so a record must be zeroed before its
// fields are set; zeroRecord does that for the replies built here.
template <typename Record>
std::string recordBytes(const Record &record) {
    return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

// Starts a reply by clearing the whole record and copying back the request's type and xbar. Fields
// a reply builder leaves alone therefore go out as 0, and Record must have a tp header member.
template <typename Record>
Record zeroRecord(const Request &request) {
    Record record;
    memset(&record, 0, sizeof record);
    record.tp.type = request.tp.type.get();
    record.tp.xbar = request.tp.xbar.get();
    return record;
}

// The reply of requests that return no data. The integer record is built only because zeroRecord
// needs a type with a tp member; just that header part is sent.
std::string headerReply(const Request &request) {
    return recordBytes(zeroRecord<kx_test_int_message_t>(request).tp);
}

std::string integerReply(const Request &request, int value) {
    kx_test_int_message_t reply = zeroRecord<kx_test_int_message_t>(request);
    reply.integer = value;
    return recordBytes(reply);
}

// Text of a fixed-size character field that the client may not have ended with a NUL.
std::string fieldText(const char *field, size_t size) {
    // strnlen stops at the field's end, so a field filled to its last byte is taken whole and an
    // all-zero one gives an empty string.
    return std::string(field, strnlen(field, size));
}

std::string versionReply(const Switch &sw, const Request &request) {
    kx_test_version_string_message_t reply = zeroRecord<kx_test_version_string_message_t>(request);
    // One byte less than KX_VERSION_LENGTH is copied; the zeroed record supplies the closing NUL,
    // and a longer version string is cut.
    strncpy(reply.version, sw.version().c_str(), KX_VERSION_LENGTH - 1);
    return recordBytes(reply);
}

std::string ethernetReply(const Switch &sw, const Request &request) {
    kx_test_ethernet_address_message_t reply =
        zeroRecord<kx_test_ethernet_address_message_t>(request);
    memcpy(reply.address, sw.ethernet().data(), sizeof reply.address);
    return recordBytes(reply);
}

// Copies the client's address, port and two type words into a registration and hands it to the
// switch before the reply is built. The reply is the bare header, so it tells the client nothing
// of what was stored.
std::string setNotify(Switch &sw, const Request &request) {
    NotifyRegistration registration;
    registration.registered = true;
    uint32_t address;
    // The address field is copied as raw bytes into an integer and then converted from network
    // order, which needs no aligned access to the field.
    memcpy(&address, request.notify.ip_address, 4);
    registration.address = fromNetworkOrder(address);
    registration.port = request.notify.port;
    registration.types[0] = (uint32_t)request.notify.types[0].get();
    registration.types[1] = (uint32_t)request.notify.types[1].get();
    sw.registerNotify(registration);
    return headerReply(request);
}

std::string setWebPassword(Switch &sw, const Request &request) {
    const kx_test_web_password_message_t &m = request.password;
    sw.setWebPassword(fieldText(m.username, sizeof m.username),
                      fieldText(m.password, sizeof m.password));
    return headerReply(request);
}

std::string disableTask(Switch &sw, const Request &request) {
    sw.disableTask(fieldText(request.task.taskname, sizeof request.task.taskname));
    return headerReply(request);
}

// Limits a length given by the client to 0 through KX_SERIAL_MAX_PAYLOAD: -5 becomes 0, and
// anything above the maximum becomes the maximum.
int clampedLength(int length) {
    return length < 0 ? 0 : length > KX_SERIAL_MAX_PAYLOAD ? KX_SERIAL_MAX_PAYLOAD : length;
}

// The serial pass-through: the command goes to the card on the given port; the reply
// carries as many of the device's reply bytes as the caller asked for.
std::string serialReply(const Switch &sw, const Request &request) {
    const kx_test_serial_message_t &m = request.serial;
    // Both lengths are limited before use, since txlen decides how many bytes are read from the
    // request's payload and rxlen how many are written to the reply's.
    int txlen = clampedLength(m.txlen), rxlen = clampedLength(m.rxlen);
    const Microcontroller *card = sw.card(m.port);
    // A port without a card still gets a full reply, with the noDevice result and no payload
    // bytes.
    SerialAnswer answer = card != nullptr ? card->execute(m.command, std::string(m.payload, txlen))
                                          : SerialAnswer{Microcontroller::noDevice, std::string()};
    kx_test_serial_message_t reply = zeroRecord<kx_test_serial_message_t>(request);
    // The smaller of what the device gave and what the caller asked for: 10 bytes from the device
    // with an rxlen of 4 copies 4 and reports an rxlen of 4; 3 bytes with an rxlen of 8 reports 3.
    size_t replied = std::min(answer.reply.size(), (size_t)rxlen);
    reply.result = answer.result;
    reply.port = m.port.get();
    reply.command = m.command.get();
    reply.txlen = txlen;
    reply.rxlen = (int)replied;
    memcpy(reply.payload, answer.reply.data(), replied);
    return recordBytes(reply);
}

// Splits a 64-bit count into two 32-bit halves: 0x100000002 gives high 1 and low 2. A low half of
// 0x80000000 or more is stored as a negative int with the same bits, so a reader must treat it as
// unsigned.
void setCounter(kx_int64 *counter, uint64_t value) {
    counter->high = (int)(uint32_t)(value >> 32);
    counter->low = (int)(uint32_t)value;
}

std::string packetCountersReply(const Switch &sw, const Request &request) {
    kx_test_packet_counters_message_t reply =
        zeroRecord<kx_test_packet_counters_message_t>(request);
    reply.numPorts = sw.claimedPorts();
    // The record has room for KX_MAX_PORTS counters, so ports beyond that are left out; on a
    // smaller switch the remaining entries stay 0. The numPorts field is set from claimedPorts and
    // has no influence on how many entries are filled.
    int held = std::min(sw.ports(), KX_MAX_PORTS);
    for (int port = 0; port < held; port++) {
        setCounter(&reply.good[port], sw.goodCount(port));
        setCounter(&reply.bad[port], sw.badCount(port));
    }
    return recordBytes(reply);
}

// jw port states: one 60-byte record per port; crossbars of 16 ports, numbered from 1.
std::string portStatesReply(const Switch &sw) {
    std::string reply;
    reply.reserve((size_t)sw.ports() * sizeof(jw_port_state_message_t));
    for (int j = 0; j < sw.ports(); j++) {
        jw_port_state_message_t state;
        memset(&state, 0, sizeof state);
        state.type = KX_TEST_JW_PORT_STATES;
        // With 16 ports to a crossbar, port index 17 becomes crossbar 2, port 2, and index 15 is
        // crossbar 1, port 16.
        state.xbar = j / JW_PORTS_PER_XBAR + 1;
        state.port = j % JW_PORTS_PER_XBAR + 1;
        state.uptime = sw.uptime();
        state.good_low = (int)(uint32_t)sw.goodCount(j);
        state.good_high = (int)(uint32_t)(sw.goodCount(j) >> 32);
        state.bad_low = (int)(uint32_t)sw.badCount(j);
        state.bad_high = (int)(uint32_t)(sw.badCount(j) >> 32);
        state.bad_routes = sw.badRoutes(j);
        state.port_state = 1;  // up
        reply += recordBytes(state);
    }
    return reply;
}

// Picks the reply for a code that answerTestRequest has already checked against the switch's
// family. Setters change the switch here, before their reply is returned. A newly accepted code
// without its own case would silently get a bare header.
std::string replyTo(Switch &sw, const Request &request, int code) {
    switch (code) {
    case KX_TEST_VERSION_STRING: return versionReply(sw, request);
    case KX_TEST_GET_UPTIME: return integerReply(request, sw.uptime());
    case KX_TEST_GET_EXTENDED_COUNT: return integerReply(request, sw.extendedCount());
    case KX_TEST_GET_EXTENDED_VALUE:
        return integerReply(request, sw.extendedValue(request.integer.integer));
    case KX_TEST_GET_ETHERNET_ADDRESS: return ethernetReply(sw, request);
    case KX_TEST_SET_ACTIVE_ETHERNET_PORT:
        sw.setActivePort(request.integer.integer);
        return headerReply(request);
    case KX_TEST_GET_ACTIVE_ETHERNET_PORT: return integerReply(request, sw.activePort());
    case KX_TEST_SERIAL: return serialReply(sw, request);
    case KX_TEST_SET_NOTIFY: return setNotify(sw, request);
    case KX_TEST_SET_WEB_PASSWORD: return setWebPassword(sw, request);
    case KX_TEST_DISABLE_TASK: return disableTask(sw, request);
    case KX_TEST_GET_PACKET_COUNTERS: return packetCountersReply(sw, request);
    case KX_TEST_JW_PORT_STATES: return portStatesReply(sw);
    default: return headerReply(request);  // reboot, debug, stop and start update
    }
}

// Indexed directly by request code, so the order must follow the code values from 0 and leave no
// gaps up to KX_TEST_GET_PACKET_COUNTERS.
const char *const requestNames[] = {
    "KX_TEST_VERSION_STRING",
    "KX_TEST_REBOOT",
    "KX_TEST_GET_UPTIME",
    "KX_TEST_GET_EXTENDED_COUNT",
    "KX_TEST_GET_EXTENDED_VALUE",
    "KX_TEST_GET_ETHERNET_ADDRESS",
    "KX_TEST_SET_ACTIVE_ETHERNET_PORT",
    "KX_TEST_GET_ACTIVE_ETHERNET_PORT",
    "KX_TEST_SERIAL",
    "KX_TEST_DEBUG",
    "KX_TEST_STOP_UPDATE",
    "KX_TEST_START_UPDATE",
    "KX_TEST_LINK",
    "KX_TEST_SET_NOTIFY",
    "KX_TEST_SET_WEB_PASSWORD",
    "KX_TEST_DISABLE_TASK",
    "KX_TEST_GET_PACKET_COUNTERS",
};

}  // namespace

// Accepts any int: the range test guards the table, and the port states code, which lies beyond
// the table, is named separately.
const char *testRequestName(int code) {
    if (code >= 0 && code <= KX_TEST_GET_PACKET_COUNTERS)
        return requestNames[code];
    if (code == KX_TEST_JW_PORT_STATES)
        return "KX_TEST_JW_PORT_STATES";
    return "unknown request";
}

// The kx family is tested first and every other family gets the second set. Code 6, for instance,
// is answered by kx and not by jw, while 36 is the reverse.
bool answersTestRequest(Family family, int code) {
    if (family == Family::kx)
        return code >= 0 && code <= KX_TEST_GET_PACKET_COUNTERS;
    return (code >= 0 && code <= KX_TEST_GET_EXTENDED_VALUE) ||
           (code >= KX_TEST_DEBUG && code <= KX_TEST_START_UPDATE) ||
           code == KX_TEST_JW_PORT_STATES;
}

// Both checks come before the assignment, so on false the fault keeps the code it had and only the
// error text is set.
bool tieFaultToCode(Family family, int code, Fault *fault, std::string *error) {
    if (fault->actsBeforeRequest()) {
        *error = "fault " + fault->text() + " acts before any request and takes no request code";
        return false;
    }
    if (!answersTestRequest(family, code)) {
        *error = std::string(familyName(family)) + " switches do not answer request " +
                 std::to_string(code);
        return false;
    }
    fault->code = code;
    return true;
}

// Works on a zero-filled copy of the request, so a short one can be read through any of the
// union's record types. The order is check, apply and build the reply, then flag a reboot.
TestAnswer answerTestRequest(Switch &sw, const std::string &request) {
    static Request record;
    // The record is static and kept between calls, so it must be cleared each time; otherwise a
    // short request would pick up fields from the one before. It also means that calls must not
    // overlap.
    memset(&record, 0, sizeof record);
    // Bytes beyond the largest record are ignored, which keeps the copy inside the union.
    memcpy(record.bytes, request.data(), std::min(request.size(), sizeof record.bytes));
    int code = record.tp.type;
    TestAnswer answer;
    // The link test passes answersTestRequest for kx but has no single reply, so it is returned
    // here as unanswered and nothing on the switch changes.
    if (!answersTestRequest(sw.family(), code) || code == KX_TEST_LINK)
        return answer;
    answer.answered = true;
    answer.reply = replyTo(sw, record, code);
    answer.reboot = code == KX_TEST_REBOOT;
    return answer;
}

}  // namespace swsim
