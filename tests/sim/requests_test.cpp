// The replies an emulated switch builds for test-port requests, pinned byte for byte, and
// what the setting requests change in the switch.
#include <gtest/gtest.h>

#include <cstring>

#include "Scenario.h"
#include "TestRequests.h"
#include "hex.h"
#include "kx_defines.h"
#include "scenario_text.h"

using namespace swsim;
using kxtest::bytes;
using kxtest::hex;

namespace {

// at(0) takes the first switch of the scenario and throws if there is none.
Switch switchFrom(const std::string &scenario) { return Switch(parsed(scenario).at(0)); }

std::string replyTo(Switch &sw, const std::string &requestHex) {
    TestAnswer answer = answerTestRequest(sw, bytes(requestHex.c_str()));
    EXPECT_TRUE(answer.answered) << requestHex;
    return answer.reply;
}

// Values are picked to show the edges: 4294967295 fills 32 bits, 0x100000005 needs a high half,
// and the switch claims 500 ports while it has 24.
const char *kxScenario =
    "switch 127.0.0.2\n"
    "version KX v1\n"
    "uptime 1234 frozen\n"
    "extended 10 20 30\n"
    "ethernet 00:a0:c9:01:02:03\n"
    "active-port 1\n"
    "ports 24\n"
    "claim-ports 500\n"
    "good 0 4294967295\n"
    "bad 1 0x100000005\n";

}  // namespace

TEST(TestRequests, SmallRepliesByteForByte) {
    Switch sw = switchFrom(kxScenario);
    // A request is its type, the crossbar and then any arguments, 4 bytes each. The uptime 1234 is
    // 0x4d2. Request 3 gives the number of extended values; request 4 gives one by index from 0,
    // so index 1 is 20 (0x14) and index 9, past the three, reads as 0.
    const struct {
        const char *request;
        const char *reply;
    } cases[] = {
        {"00000002 00000000", "00 00 00 02 00 00 00 00 00 00 04 d2"},
        {"00000003 00000000", "00 00 00 03 00 00 00 00 00 00 00 03"},
        {"00000004 00000000 00000001", "00 00 00 04 00 00 00 00 00 00 00 14"},
        {"00000004 00000000 00000009", "00 00 00 04 00 00 00 00 00 00 00 00"},
        {"00000005 00000000 00000000 00000000", "00 00 00 05 00 00 00 00 00 a0 c9 01 02 03 00 00"},
        {"00000007 00000000", "00 00 00 07 00 00 00 00 00 00 00 01"},
        {"00000009 00000000", "00 00 00 09 00 00 00 00"},
        {"0000000a 00000003", "00 00 00 0a 00 00 00 03"},  // the crossbar comes back
        {"0000000b 00000000", "00 00 00 0b 00 00 00 00"},
        {"00000002", "00 00 00 02 00 00 00 00 00 00 04 d2"},  // a short request reads as zeros
    };
    for (const auto &c : cases)
        EXPECT_EQ(hex(replyTo(sw, c.request)), c.reply) << c.request;
}

TEST(TestRequests, VersionTextFillsA212ByteRecord) {
    Switch sw = switchFrom(kxScenario);
    std::string reply = replyTo(sw, "00000000 00000000");
    // An 8-byte header leaves 204 bytes for the text. "KX v1" fills offsets 8 to 12, and the 199
    // bytes from 13 to the end must be zero, with nothing left over from elsewhere.
    ASSERT_EQ(reply.size(), 212u);
    EXPECT_EQ(hex(reply, 0, 16), "00 00 00 00 00 00 00 00 4b 58 20 76 31 00 00 00");
    EXPECT_EQ(reply.substr(13), std::string(199, '\0'));
}

TEST(TestRequests, SettingRequestsChangeTheSwitch) {
    Switch sw = switchFrom(kxScenario);
    // The setting itself is acknowledged with a bare header; request 7 then reads the new port
    // back.
    EXPECT_EQ(hex(replyTo(sw, "00000006 00000000 00000003")), "00 00 00 06 00 00 00 00");
    EXPECT_EQ(hex(replyTo(sw, "00000007 00000000")), "00 00 00 07 00 00 00 00 00 00 00 03");

    // After the header come the receiver's address, its port (0x1f90 is 8080) and the two type
    // masks, all high byte first.
    EXPECT_EQ(hex(replyTo(sw, "0000000d 00000000 7f000001 00001f90 80000001 00000002")),
              "00 00 00 0d 00 00 00 00");
    EXPECT_TRUE(sw.notify().registered);
    EXPECT_EQ(addressText(sw.notify().address), "127.0.0.1");
    EXPECT_EQ(sw.notify().port, 8080);
    EXPECT_EQ(sw.notify().types[0], 0x80000001u);
    EXPECT_EQ(sw.notify().types[1], 2u);

    // User and password are fixed fields of 32 bytes, padded with NULs: 5 + 27 and 6 + 26. The
    // padding must not become part of the stored strings.
    std::string password = bytes("0000000e 00000000") + "admin" + std::string(27, '\0') + "s3cret" +
                           std::string(26, '\0');
    EXPECT_EQ(hex(answerTestRequest(sw, password).reply), "00 00 00 0e 00 00 00 00");
    EXPECT_EQ(sw.webUser(), "admin");
    EXPECT_EQ(sw.webPassword(), "s3cret");

    // The name fills its 256-byte field completely, so its end has to come from the field's size
    // and not from a terminator.
    std::string task = bytes("0000000f 00000000") + std::string(256, 't');  // no NUL at all
    EXPECT_EQ(hex(answerTestRequest(sw, task).reply), "00 00 00 0f 00 00 00 00");
    ASSERT_EQ(sw.disabledTasks().size(), 1u);
    EXPECT_EQ(sw.disabledTasks()[0], std::string(256, 't'));
}

TEST(TestRequests, PacketCountersHoldWhatTheScenarioSays) {
    Switch sw = switchFrom(kxScenario);
    std::string reply = replyTo(sw, "00000010 00000000");
    // After 16 bytes of header, good[p] stands at 16 + 8p and bad[p] at 3088 + 8p. Each array
    // takes 3072 bytes, room for 384 ports, and 16 + 2 * 3072 = 6160. The record has this size
    // however many ports the switch has.
    ASSERT_EQ(reply.size(), 6160u);
    // numPorts claims 500; good[0] = 4294967295; good[1] the default 2000.
    EXPECT_EQ(hex(reply, 0, 32),
              "00 00 00 10 00 00 00 00 00 00 01 f4 00 00 00 00 "
              "00 00 00 00 ff ff ff ff 00 00 00 00 00 00 07 d0");
    // bad[1] = 0x100000005, high half first.
    EXPECT_EQ(hex(reply, 3088 + 8, 8), "00 00 00 01 00 00 00 05");
    // Port 24 and beyond are not held: zero.
    EXPECT_EQ(reply.substr(16 + 24 * 8, 8), std::string(8, '\0'));
}

TEST(TestRequests, JwPortStatesAreOneRecordPerPort) {
    Switch sw = switchFrom(
        "switch 127.0.0.3 jw\nuptime 99 frozen\nports 17\n"
        "good 16 0x100000005\nbad 16 3\nbad-routes 16 7\n");
    // Code 0x24 is 36. With 112 zero digits after it the request is 120 digits, or 60 bytes, the
    // same size as one reply record.
    std::string reply = replyTo(sw, "00000024" + std::string(112, '0'));
    // The reply has no header of its own: 17 records of 60 bytes follow one another, each starting
    // with the type. Crossbars and their ports count from 1, with 16 ports to a crossbar, so index
    // 16 opens crossbar 2. In that record 0x63 is the uptime 99, and the 7 at offset 44 is the
    // bad-route count.
    ASSERT_EQ(reply.size(), 17u * 60);
    // The 17th port is port 1 of crossbar 2; counters put their low half first.
    EXPECT_EQ(hex(reply, 16 * 60, 60),
              "00 00 00 24 00 00 00 02 00 00 00 01 00 00 00 63 "
              "00 00 00 05 00 00 00 01 00 00 00 03 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 "
              "00 00 00 00 00 00 00 01 00 00 00 00");
    EXPECT_EQ(hex(reply, 0, 12), "00 00 00 24 00 00 00 01 00 00 00 01");
}

TEST(TestRequests, EachFamilyAnswersItsOwnCodes) {
    Switch kx = switchFrom("switch 127.0.0.2\n");
    Switch jw = switchFrom("switch 127.0.0.3 jw\n");
    // The range goes past both ends of the known codes, so negative and unknown ones are covered
    // as well. Both families get the same record, and only the code decides whether a switch
    // answers.
    for (int code = -1; code <= 40; code++) {
        bool kxAnswers = code >= 0 && code <= 16 && code != 12;  // 12 is the link test
        bool jwAnswers = (code >= 0 && code <= 4) || (code >= 9 && code <= 11) || code == 36;
        kx_test_message_t request;
        request.type = code;
        request.xbar = 0;
        std::string record(reinterpret_cast<const char *>(&request), sizeof request);
        EXPECT_EQ(answerTestRequest(kx, record).answered, kxAnswers) << "kx code " << code;
        EXPECT_EQ(answerTestRequest(jw, record).answered, jwAnswers) << "jw code " << code;
    }
}

TEST(TestRequests, SerialCommandsReachTheCardMicrocontroller) {
    Switch sw = switchFrom("switch 127.0.0.2\ncard 1 PX6G\n");
    // The result is the full length of the answer even when less fits: "abc" with room for 2 gives
    // result 3, length 2 and "ab". An unknown command gives -1 and a port without a card gives -2,
    // both with an empty reply.
    const struct {
        int port, command;
        const char *transmit;
        int rxlen;
        const char *head;  // result, port, command, txlen, rxlen
        std::string reply;
    } cases[] = {
        {0, 0, "", 100, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 12",
         "CHASSIS PRIMARY ok"},
        {1, 1, "abc", 2, "00 00 00 03 00 00 00 01 00 00 00 01 00 00 00 03 00 00 00 02", "ab"},
        {1, 2, "", 8160, "00 00 00 2d 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 2d",
         "Type: PX6G \nCompiled on:\nJul 30 2001\n14:53:36"},
        {1, 7, "", 10, "ff ff ff ff 00 00 00 01 00 00 00 07 00 00 00 00 00 00 00 00", ""},
        {5, 0, "", 10, "ff ff ff fe 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 00", ""},
    };
    for (const auto &c : cases) {
        kx_test_serial_message_t request;
        // Zeroing first gives every byte of the request a known value, including the payload
        // beyond the transmitted text.
        memset(&request, 0, sizeof request);
        request.tp.type = KX_TEST_SERIAL;
        request.port = c.port;
        request.command = c.command;
        request.txlen = (int)strlen(c.transmit);
        request.rxlen = c.rxlen;
        memcpy(request.payload, c.transmit, strlen(c.transmit));
        std::string reply =
            answerTestRequest(sw, std::string((char *)&request, sizeof request)).reply;
        // The size is fixed whatever the answer's length: 32 bytes before the payload and 8160 for
        // it.
        ASSERT_EQ(reply.size(), 8192u);
        EXPECT_EQ(hex(reply, 0, 8), "00 00 00 08 00 00 00 00");
        EXPECT_EQ(hex(reply, 8, 20), c.head) << c.command;
        // One byte more than the text is compared, so the byte after it must be zero. This catches
        // a reply cut to rxlen whose remainder was still copied.
        EXPECT_EQ(reply.substr(32, c.reply.size() + 1), c.reply + '\0') << c.command;
    }
}

TEST(TestRequests, RebootRestartsTheUptime) {
    Switch sw = switchFrom(kxScenario);
    TestAnswer answer = answerTestRequest(sw, bytes("00000001 00000000"));
    // The answer only asks for a reboot; the uptime stays 1234 until the caller runs sw.reboot().
    // After that it is 0 and, being frozen, stays there.
    EXPECT_TRUE(answer.reboot);
    EXPECT_EQ(hex(replyTo(sw, "00000002 00000000")), "00 00 00 02 00 00 00 00 00 00 04 d2");
    sw.reboot();
    EXPECT_EQ(hex(replyTo(sw, "00000002 00000000")), "00 00 00 02 00 00 00 00 00 00 00 00");
}
