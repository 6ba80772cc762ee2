// routealarm against swsim's jw switches: the first poll, one notification per changed
// port (pinned byte for byte as the monitoring host receives it), -v report lines,
// duplicates, several switches each watched with its own counts, the failures of the
// first poll and of the watch loop, connections that do not pile up, and the pause
// between poll passes.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "e2e.h"
#include "hex.h"
#include "sim_control.h"
#include "test_port.h"

using namespace kxtest;

namespace {

std::string forwardingLine(const UdpEndpoint &monitor) {
    return "forwarding faked invalidRoute traps to 127.0.0.1:" + std::to_string(monitor.port()) +
           "\n";
}

// Stops the relay after stopAfterMs; its passes follow each other quickly.
RunOptions pollingQuickly(int stopAfterMs) {
    RunOptions options = stoppedAfter(stopAfterMs);
    options.env = {"KX_POLL_INTERVAL=20"};
    return options;
}

// The number of sockets the running routealarm that was given this port argument holds
// (other tests may run relays of their own at the same time), or -1 when none runs.
int socketsOfRelay(const std::string &portArgument) {
    DIR *proc = opendir("/proc");
    int sockets = -1;
    for (struct dirent *e = proc ? readdir(proc) : nullptr; e && sockets < 0; e = readdir(proc)) {
        std::string dir = std::string("/proc/") + e->d_name;
        std::string cmdline = readFile(dir + "/cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find("routealarm 127.0.0.1 " + portArgument + " ") == std::string::npos)
            continue;
        sockets = 0;
        DIR *fds = opendir((dir + "/fd").c_str());
        for (struct dirent *f = fds ? readdir(fds) : nullptr; f; f = readdir(fds)) {
            char target[64] = {0};
            if (readlink((dir + "/fd/" + f->d_name).c_str(), target, sizeof target - 1) > 0)
                sockets += strncmp(target, "socket:", 7) == 0;
        }
        if (fds != nullptr)
            closedir(fds);
    }
    if (proc != nullptr)
        closedir(proc);
    return sockets;
}

}  // namespace

TEST(Routealarm, ReportsEachChangedPortOnceAsAnInvalidRouteTrap) {
    ControlledSimulator fabric({}, "switch 127.0.0.3 jw\nports 48\nbad-routes 37 2\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint monitor;
    std::vector<Datagram> received;
    int sockets = -1;
    RunResult r = runWhile(binPath("routealarm"),
                           {"127.0.0.1", std::to_string(monitor.port()), "-v", "127.0.0.3",
                            "0:a0:c9:1:2:ff"},
                           pollingQuickly(LISTENER_MS), [&] {
        received = monitor.receive(1, QUICK_REGISTRATION_MS);
        EXPECT_EQ("ok", fabric.tell("bad-routes 127.0.0.3 37 5"));  // reported already
        EXPECT_EQ("ok", fabric.tell("bad-routes 127.0.0.3 40 1"));
        std::vector<Datagram> more = monitor.receive(2, 1000);
        received.insert(received.end(), more.begin(), more.end());
        sockets = socketsOfRelay(std::to_string(monitor.port()));
    });
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ("127.0.0.1", received[0].from);
    EXPECT_BYTES_EQ(bytes("00 00 00 10 00 a0 c9 01 02 ff 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 00 25 00 00 00 00"),
                    received[0].data);
    EXPECT_BYTES_EQ(bytes("00 00 00 10 00 a0 c9 01 02 ff 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 00 28 00 00 00 00"),
                    received[1].data);
    EXPECT_EQ("1 kx switches\npolling the first timeopening connection to 127.0.0.3\n" +
                  forwardingLine(monitor) + "127.0.0.3 3 6\nduplicate port 37\n127.0.0.3 3 9\n",
              r.out);
    expectStopped(r);
    // The relay polls a fresh connection each time, closing the one before: it holds its
    // UDP socket and at most the connection in flight.
    EXPECT_GE(sockets, 1);
    EXPECT_LE(sockets, 2);
}

TEST(Routealarm, WatchesEverySwitchWithItsOwnCounts) {
    ControlledSimulator fabric({}, "switch 127.0.0.3 jw\nbad-routes 1 2\n"
                                   "switch 127.0.0.4 jw\nbad-routes 2 3\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    UdpEndpoint monitor;
    std::vector<Datagram> received;
    RunResult r = runWhile(binPath("routealarm"),
                           {"127.0.0.1", std::to_string(monitor.port()), "-v", "127.0.0.3",
                            "127.0.0.4", "2:0:0:0:0:aa", "02.00.00.00.00.bb"},
                           pollingQuickly(LISTENER_MS), [&] {
        received = monitor.receive(2, QUICK_REGISTRATION_MS);
        EXPECT_EQ("ok", fabric.tell("bad-routes 127.0.0.4 1 7"));
        std::vector<Datagram> more = monitor.receive(2, 1000);
        received.insert(received.end(), more.begin(), more.end());
    });
    ASSERT_EQ(3u, received.size());
    EXPECT_BYTES_EQ(bytes("00 00 00 10 02 00 00 00 00 aa 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00"),
                    received[0].data);
    EXPECT_BYTES_EQ(bytes("00 00 00 10 02 00 00 00 00 bb 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00"),
                    received[1].data);
    EXPECT_BYTES_EQ(bytes("00 00 00 10 02 00 00 00 00 bb 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00"),
                    received[2].data);
    EXPECT_EQ("2 kx switches\npolling the first timeopening connection to 127.0.0.3\n"
              "opening connection to 127.0.0.4\n" +
                  forwardingLine(monitor) + "127.0.0.3 1 2\n127.0.0.4 1 3\n127.0.0.4 1 2\n",
              r.out);
    expectStopped(r);
}

TEST(Routealarm, HostAndPortOnlyWatchNothingAndSendNothing) {
    UdpEndpoint monitor;
    RunResult r = runProgram(binPath("routealarm"), {"127.0.0.1", std::to_string(monitor.port())},
                             stoppedAfter(1000));
    EXPECT_EQ("0 kx switches\npolling the first time" + forwardingLine(monitor), r.out);
    expectStopped(r);
    EXPECT_TRUE(monitor.receiveUntilQuiet(100).empty());
}

TEST(Routealarm, FirstPollMustReachEverySwitch) {
    ControlledSimulator fabric({}, "switch 127.0.0.3 jw\nswitch 127.0.0.2\n"
                                   "switch 127.0.0.6 jw\nfault test-port refuse\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    const struct {
        std::vector<std::string> switches;
        std::string out;
    } cases[] = {
        {{"nosuch.invalid", "0:0:0:0:0:e"},
         "opening connection to nosuch.invalid\ncan't get IP address of nosuch.invalid\n"
         "open failed for nosuch.invalid\n"},
        {{"127.0.0.3", "127.0.0.6", "0:0:0:0:0:e", "0:0:0:0:0:f"},
         "opening connection to 127.0.0.3\nopening connection to 127.0.0.6\nconnect failed\n"
         "open failed for 127.0.0.6\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"127.0.0.1", "9"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        RunResult r = runProgram(binPath("routealarm"), args);
        EXPECT_EQ(std::to_string(c.switches.size() / 2) + " kx switches\npolling the first time" +
                      c.out + "couldn't poll the first time",
                  r.out);
        EXPECT_EQ(1, r.exitStatus);
    }

    // A kx switch does not answer the port-state request.
    RunResult kx = runProgram(binPath("routealarm"), {"127.0.0.1", "9", "127.0.0.2", "0:0:0:0:0:e"});
    std::vector<std::string> lines = linesOf(kx.out);
    ASSERT_EQ(5u, lines.size()) << kx.out;
    EXPECT_EQ("1 kx switches", lines[0]);
    EXPECT_EQ("polling the first timeopening connection to 127.0.0.2", lines[1]);
    EXPECT_TRUE(isInsistReport(lines[2])) << lines[2];
    EXPECT_EQ("jw_getInvalidRoutes failed for 127.0.0.2", lines[3]);
    EXPECT_EQ("couldn't poll the first time", lines[4]);
    EXPECT_NE('\n', kx.out.back());
    EXPECT_EQ(1, kx.exitStatus);
}

TEST(Routealarm, WatchLoopReportsEveryFailedPollAndGoesOn) {
    ControlledSimulator fabric({"-s", "127.0.0.3:jw"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    RunResult r = runWhile(binPath("routealarm"),
                           {"127.0.0.1", "9", "127.0.0.3", "0:0:0:0:0:e"},
                           pollingQuickly(1500), [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        fabric.sim().stop();
    });
    expectStopped(r);
    std::vector<std::string> lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 5u) << r.out;
    EXPECT_EQ("forwarding faked invalidRoute traps to 127.0.0.1:9", lines[2]);
    // Quiet polls print nothing. The poll in flight when the switch went may fail in the
    // middle (its own few lines); from then on every poll fails to connect. The last line
    // may be cut.
    size_t i = 3;
    while (i < lines.size() && i < 6 && lines[i] != "connect failed")
        i++;
    ASSERT_LT(i + 1, lines.size()) << r.out;
    for (; i + 1 < lines.size(); i += 2) {
        EXPECT_EQ("connect failed", lines[i]) << i;
        EXPECT_EQ("open failed for 127.0.0.3", lines[i + 1]) << i;
    }
}

TEST(Routealarm, UsageAndAnUnresolvableMonitoringHost) {
    RunResult usage = runProgram(binPath("routealarm"), {"127.0.0.1"});
    EXPECT_EQ(routealarmUsage(), usage.out);
    EXPECT_EQ(1, usage.exitStatus);

    RunResult badHost = runProgram(binPath("routealarm"), {"nosuch.invalid", "9", "-v",
                                                           "127.0.0.3", "0:0:0:0:0:e"});
    EXPECT_EQ("1 kx switches\ncouldn't get ip address for nosuch.invalid\n", badHost.out);
    EXPECT_EQ(1, badHost.exitStatus);
}

TEST(Routealarm, PollPassesAreKxPollIntervalApart) {
    // Connections to the watched switch while the relay runs 2 s: the first poll, then
    // one per pass. Without a pause a relay polls as fast as the switch answers.
    const struct {
        const char *interval;  // KX_POLL_INTERVAL, or null to leave the default
        int fewest, most;
    } cases[] = {{nullptr, 2, 3}, {"250", 4, 9}, {"0", 50, 1000000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval ? c.interval : "default");
        Simulator sim({"-s", "127.0.0.3:jw"});
        ASSERT_TRUE(sim.ready()) << sim.errors();
        RunOptions options = stoppedAfter(2000);
        if (c.interval != nullptr)
            options.env = {std::string("KX_POLL_INTERVAL=") + c.interval};
        RunResult r = runProgram(binPath("routealarm"), {"127.0.0.1", "9", "127.0.0.3", "0:0:0:0:0:e"},
                                 options);
        expectStopped(r);
        sim.stop();
        int connections = connectionsTo(sim, "127.0.0.3");
        EXPECT_GE(connections, c.fewest);
        EXPECT_LE(connections, c.most);
    }
}

TEST(Routealarm, ABadPollIntervalIsRefusedBeforeAnythingIsSent) {
    Simulator sim({"-s", "127.0.0.3:jw"});
    ASSERT_TRUE(sim.ready()) << sim.errors();
    for (const char *interval : {"", "-1", "1s", "1e3", " 5", "0x10", "86400001"}) {
        RunOptions options;
        options.env = {std::string("KX_POLL_INTERVAL=") + interval};
        RunResult r = runProgram(binPath("routealarm"), {"127.0.0.1", "9", "127.0.0.3", "0:0:0:0:0:e"},
                                 options);
        expectExited(r, "KX_POLL_INTERVAL must be a whole number of milliseconds from 0 to 86400000\n",
                     1);
    }
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.3"));
}
