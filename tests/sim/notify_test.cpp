// swsim's notifications and the commands on running switches: what a switch sends to the
// receiver its set-notify registration names, pinned byte for byte; which types the two
// masks select; the control channel's replies; scenario lines that run commands later;
// bad-route counts that change while the jw switch runs; and test-port faults switched on
// and off while the switch runs.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <thread>

#include "hex.h"
#include "kx_TestClient.h"
#include "print_capture.h"
#include "process_runner.h"
#include "sim_control.h"
#include "udp_endpoint.h"

using namespace kxtest;

namespace {

// The receiver's address in the order it has on the wire, first byte of the dotted quad first.
const char localhost[4] = {127, 0, 0, 1};

// Registers receiver with the switch at address, as the set-notify request does.
void registerWith(const char *address, const UdpEndpoint &receiver, int types1, int types2) {
    PrintCapture printed;
    kx_TestClient client;
    // A failed ASSERT returns from this helper only; the calling test carries on and then fails at
    // its own checks for want of a registration.
    ASSERT_TRUE(client.open(address));
    ASSERT_TRUE(client.setNotify(localhost, receiver.port(), types1, types2));
}

}  // namespace

// The receiver takes its own port, so the expected registration text is built from
// receiver.port(). The control channel is asked before and after, which shows that the
// registration came from the client's request.
TEST(Notify, RegisteredSwitchSendsTheNotificationFromItsAddress) {
    ControlledSimulator fabric({}, "switch 127.0.0.2\nethernet 00:a0:c9:01:02:03\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint receiver;
    EXPECT_EQ("ok none", fabric.tell("registration 127.0.0.2"));
    // Type 16 is bit 15 of the first mask, which is 0x8000, so the notification sent below is
    // selected.
    registerWith("127.0.0.2", receiver, 0x8000, 0x1);
    EXPECT_EQ("ok 127.0.0.1:" + std::to_string(receiver.port()) + " types 0x8000 0x1",
              fabric.tell("registration 127.0.0.2"));

    EXPECT_EQ("ok sent 1",
              fabric.tell("notify 127.0.0.2 16 slot 2 low -1 high 0x7 index 5 part 11"));
    std::vector<Datagram> got = receiver.receive(1, 2000);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("127.0.0.2", got[0].from);
    // The 32 bytes are the type (0x10 is 16), the switch's 6-byte ethernet address, 2 zero bytes,
    // then slot, low, high, index and part as 4-byte numbers, high byte first. The low value -1
    // becomes ff ff ff ff and part 11 becomes 0b.
    EXPECT_EQ("00 00 00 10 00 a0 c9 01 02 03 00 00 00 00 00 02 "
              "ff ff ff ff 00 00 00 07 00 00 00 05 00 00 00 0b",
              hex(got[0].data));
}

TEST(Notify, MasksSelectTypesBitByBit) {
    ControlledSimulator fabric({"-s", "127.0.0.2"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint receiver;
    // Type n is bit n - 1 of the first mask up to 32, and bit n - 33 of the second from 33 on. So
    // 0x80008001 selects 1, 16 and 32, and 0x2 selects 34. The cast is there because the masks are
    // passed as int.
    registerWith("127.0.0.2", receiver, (int)0x80008001u, 0x2);
    // The unselected types include direct neighbours of selected ones, to catch a shift by one
    // bit, and 0, 65 and -1, which have no bit in either mask.
    const struct {
        int type;
        bool selected;
    } cases[] = {{1, true},   {2, false},  {16, true},  {15, false}, {32, true},
                 {33, false}, {34, true},  {35, false}, {0, false},  {65, false}, {-1, false}};
    for (const auto &c : cases) {
        std::string reply = fabric.tell("notify 127.0.0.2 " + std::to_string(c.type));
        if (c.selected) {
            EXPECT_EQ("ok sent 1", reply);
            // Each selected notification is taken off the socket at once, so whatever is left
            // after the loop would have come from a type that should not have been sent.
            EXPECT_EQ(1u, receiver.receive(1, 2000).size()) << c.type;
        } else {
            EXPECT_EQ("ok sent 0: type " + std::to_string(c.type) + " not selected", reply);
        }
    }
    EXPECT_TRUE(receiver.receiveUntilQuiet(100).empty());

    // A second registration replaces the masks. With both at zero the switch still counts as
    // registered: the reply says the type is not selected, not that there is no registration.
    registerWith("127.0.0.2", receiver, 0, 0);
    EXPECT_EQ("ok sent 0: type 1 not selected", fabric.tell("notify 127.0.0.2 1"));
}

TEST(Notify, CountSendsThatManyInARow) {
    ControlledSimulator fabric({"-s", "127.0.0.2"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint receiver;
    registerWith("127.0.0.2", receiver, 0x1, 0);
    // The count is put in the reply and the same datagram goes out that often. Comparing the first
    // with the last shows that no field advances from one to the next.
    EXPECT_EQ("ok sent 50", fabric.tell("notify 127.0.0.2 1 index 9 count 50"));
    std::vector<Datagram> got = receiver.receiveUntilQuiet(200);
    ASSERT_EQ(50u, got.size());
    EXPECT_EQ(got.front().data, got.back().data);
}

TEST(Notify, CommandRepliesNameWhatCouldNotBeDone) {
    ControlledSimulator fabric({"-s", "127.0.0.2", "-s", "127.0.0.3:jw"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    // Nothing registers in this test, so a well-formed notify to the kx switch ends in "no
    // registration". Errors start with "error:", while a valid notify that sends nothing still
    // starts with "ok". Ports count from 0, so on a 16-port switch 0-15 is accepted and 16 is not.
    const struct {
        const char *command;
        const char *reply;
    } cases[] = {
        {"notify 127.0.0.2 16", "ok sent 0: no registration"},
        {"notify 127.0.0.3 16", "ok sent 0: jw switches send no notifications"},
        {"notify 127.0.0.9 16", "error: no switch at 127.0.0.9"},
        {"notify 127.0.0.2", "error: expected 'notify ADDR TYPE [slot N] [low N] [high N] "
                             "[index N] [part N] [count N]'"},
        {"notify 127.0.0.2 16 slot x",
         "error: bad slot 'x': expected a 32-bit number"},
        {"notify switch2 16",
         "error: notify needs a switch address first, a dotted quad like 127.0.0.2"},
        {"bad-routes 127.0.0.2 1 5",
         "error: 127.0.0.2 is a kx switch; bad-routes applies to jw switches"},
        {"bad-routes 127.0.0.3 16 5", "error: port 16 is beyond the switch's 16 ports"},
        {"bad-routes 127.0.0.3 0-15 5", "ok"},
        {"fault 127.0.0.2 web stall",
         "error: only test-port faults change while swsim runs, not web faults"},
        {"fault 127.0.0.2 test-port refuse",
         "error: refuse is decided when swsim starts: give it in a scenario"},
        {"fault 127.0.0.2 test-port close-after-key 2",
         "error: fault close-after-key acts before any request and takes no request code"},
        {"fault 127.0.0.3 test-port stall 16", "error: jw switches do not answer request 16"},
        {"fault 127.0.0.2 test-port clear 2", "error: expected 'fault ADDR test-port clear'"},
        {"fault 127.0.0.2 test-port", "error: expected 'fault ADDR test-port KIND [CODE]' or "
                                      "'fault ADDR test-port clear'"},
        {"reboot 127.0.0.2",
         "error: unknown command 'reboot' (notify, bad-routes, registration, fault)"},
        {"", "error: empty command (notify, bad-routes, registration, fault)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.reply, fabric.tell(c.command)) << c.command;
}

TEST(Notify, TellPrintsEveryReplyAndFailsOnAnyError) {
    ControlledSimulator fabric({"-s", "127.0.0.2"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    RunResult good = runProgram(binPath("swsim"), {"--tell", fabric.controlPath(),
                                                   "registration 127.0.0.2",
                                                   "notify 127.0.0.2 1"});
    EXPECT_EQ("ok none\nok sent 0: no registration\n", good.out);
    EXPECT_EQ(0, good.exitStatus);

    // The failing command comes first to show that the ones after it still run. Its error goes to
    // standard output among the replies, and the exit status becomes 1 although the last command
    // succeeded.
    RunResult bad = runProgram(binPath("swsim"), {"--tell", fabric.controlPath(),
                                                  "registration 127.0.0.7",
                                                  "registration 127.0.0.2"});
    EXPECT_EQ("error: no switch at 127.0.0.7\nok none\n", bad.out);
    EXPECT_EQ(1, bad.exitStatus);

    // No channel exists at this path, so there are no replies at all and the message goes to
    // standard error instead. Comparing find with 0 checks that the message starts the output.
    RunResult nobody = runProgram(binPath("swsim"), {"--tell", fabric.controlPath() + ".x",
                                                     "registration 127.0.0.2"});
    EXPECT_EQ("", nobody.out);
    EXPECT_EQ(0u, nobody.err.find("swsim: cannot reach the control channel "));
    EXPECT_EQ(1, nobody.exitStatus);
}

TEST(Notify, ScenarioLinesRunCommandsLater) {
    // A scheduled command leaves out the address, as it acts on the switch it stands under.
    ControlledSimulator fabric({}, "switch 127.0.0.2\n"
                                   "at 1.5 notify 22 slot 4 index 3 part 23\n"
                                   "switch 127.0.0.3 jw\n"
                                   "bad-routes 1 4\n"
                                   "at 0.5 bad-routes 6 9\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint receiver;
    // Bit 21 selects type 22. The registration has to be in place before the line at 1.5 runs, or
    // that notification would not be sent.
    registerWith("127.0.0.2", receiver, 1 << 21, 0);
    std::vector<Datagram> got = receiver.receive(1, 5000);
    ASSERT_EQ(1u, got.size());
    // The type 0x16 is 22 and part 0x17 is 23. No ethernet line is given, so the address is the
    // default one, 02 00 followed by the switch's IP address 7f 00 00 02. Fields the command does
    // not name are zero.
    EXPECT_EQ("00 00 00 16 02 00 7f 00 00 02 00 00 00 00 00 04 "
              "00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 17",
              hex(got[0].data));

    // The jw switch's counts: port 1 as configured, port 6 as the scheduled line set it.
    PrintCapture printed;
    kx_TestClient client;
    int counts[256] = {0}, port = -1;
    // The notification at 1.5 has already arrived, so the line at 0.5 is due by now and the test
    // needs no wait of its own.
    ASSERT_TRUE(client.open("127.0.0.3"));
    ASSERT_EQ(1, client.jw_getInvalidRoutes(counts, &port));
    EXPECT_EQ(1, port);
    ASSERT_TRUE(client.open("127.0.0.3"));
    // port still holds 1 from the first call, and this call moves on to the next port with a
    // count, 6.
    ASSERT_EQ(1, client.jw_getInvalidRoutes(counts, &port));
    EXPECT_EQ(6, port);
    EXPECT_EQ(9, counts[6]);
}

TEST(Notify, FaultCommandBendsTheTestPortFromTheNextRequestUntilCleared) {
    // The uptime is frozen so that a good reply is always 77 and cannot be mistaken for the 0 that
    // a failed request returns.
    ControlledSimulator fabric({}, "switch 127.0.0.2\nuptime 77 frozen\nactive-port 3\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    PrintCapture printed;
    kx_TestClient client;
    ASSERT_TRUE(client.open("127.0.0.2"));
    EXPECT_EQ("ok", fabric.tell("fault 127.0.0.2 test-port close-before-reply 2"));
    EXPECT_EQ(0, client.getUptime());  // on the connection opened before the command
    EXPECT_EQ(3, client.getActiveEthernetPort());  // another code: untouched
    // Both lines come from the failed uptime request; the active-port request after it added none,
    // and it worked without another open here.
    EXPECT_EQ((std::vector<std::string>{"read of size field failed", "receive failed"}),
              printed.lines());

    EXPECT_EQ("ok", fabric.tell("fault 127.0.0.2 test-port close-after-key"));
    printed.clear();
    // This request was answered a moment ago under the fault for code 2. close-after-key acts
    // before a request is read, so it hits every code.
    EXPECT_EQ(0, client.getActiveEthernetPort());
    EXPECT_EQ((std::vector<std::string>{"read of size field failed", "receive failed"}),
              printed.lines());

    EXPECT_EQ("ok", fabric.tell("fault 127.0.0.2 test-port clear"));
    printed.clear();
    // One clear removes both faults given above, so the two requests that failed now succeed.
    EXPECT_EQ(77, client.getUptime());
    EXPECT_EQ(3, client.getActiveEthernetPort());
    EXPECT_TRUE(printed.lines().empty());
}
