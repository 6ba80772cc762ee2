// Common ground of the end-to-end tests: time limits for programs that run a rollcall,
// running a program while the test acts on the simulated fabric, how a program ended, the
// namespace tweaks that make a program's set-up fail or its socket buffers small, what
// swsim recorded, the literal fixtures under tests/e2e/fixtures/, the printed forms of
// usage texts and insist reports, and the names of parameterized cases.
#ifndef KXTEST_E2E_H
#define KXTEST_E2E_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "simulator.h"
#include "temp_dir.h"
#include "udp_endpoint.h"

namespace kxtest {

// A rollcall takes about 10 s by design; a program that runs one gets this long.
const int DISCOVERING_MS = 30000;
// A listener or relay started with a rollcall is stopped this long after its start, and
// the test's actions wait at most this long for its registrations.
const int DISCOVERING_LISTENER_MS = 20000;
const int REGISTERED_WITHIN_MS = 17000;
// The same for one started without a rollcall.
const int LISTENER_MS = 3000;
const int QUICK_REGISTRATION_MS = 2000;

inline RunOptions limitedTo(int timeoutMs) {
    RunOptions options;
    options.timeoutMs = timeoutMs;
    return options;
}

// Runs a program that runs until it is killed: SIGTERM ends it after stopAfterMs.
inline RunOptions stoppedAfter(int stopAfterMs) {
    RunOptions options;
    options.signal = SIGTERM;
    options.signalAfterMs = stopAfterMs;
    options.timeoutMs = stopAfterMs + 5000;
    return options;
}

// Runs the program while action runs in a thread of the test (sending datagrams,
// triggering events); the run ends as options say, the action is awaited.
inline RunResult runWhile(const std::string &program, const std::vector<std::string> &args,
                          const RunOptions &options, const std::function<void()> &action) {
    std::thread acting(action);
    RunResult result = runProgram(program, args, options);
    acting.join();
    return result;
}

// The ending of a program that was stopped by the test: no exit status, SIGTERM.
inline void expectStopped(const RunResult &r) {
    EXPECT_EQ(-1, r.exitStatus);
    EXPECT_EQ(SIGTERM, r.signal);
}

// The ending of a program that ended by itself, neither signalled nor killed at the hard
// time-out, after printing out and exiting with status.
inline void expectExited(const RunResult &r, const std::string &out, int status) {
    EXPECT_EQ(out, r.out);
    EXPECT_EQ(status, r.exitStatus);
    EXPECT_EQ(0, r.signal);
    EXPECT_FALSE(r.timedOut);
}

// Names each case of a parameterized test after its `name` member:
//   INSTANTIATE_TEST_SUITE_P(Exchange, WebFaults, testing::ValuesIn(cases), ByCaseName());
struct ByCaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const {
        return info.param.name;
    }
};

// While it lives, the limited broadcast has no route in this test's namespace: a
// rollcall query cannot be sent.
class BroadcastRouteRemoved {
public:
    BroadcastRouteRemoved() { EXPECT_EQ(0, system("ip route del 255.255.255.255/32 dev lo")); }
    ~BroadcastRouteRemoved() { EXPECT_EQ(0, system("ip route add 255.255.255.255/32 dev lo")); }
};

// While it lives, only one port is left for sockets that bind to port 0 in this test's
// namespace, and it holds that port for UDP: such a bind fails.
class LastFreePortTaken {
public:
    LastFreePortTaken() : previous(readFile(range)) {
        EXPECT_TRUE(writeFile(range, "40000 40000"));
        holder.reset(new UdpEndpoint("0.0.0.0", 40000));
    }
    ~LastFreePortTaken() {
        holder.reset();
        writeFile(range, previous);
    }

private:
    const char *range = "/proc/sys/net/ipv4/ip_local_port_range";
    std::string previous;
    std::unique_ptr<UdpEndpoint> holder;
};

// While it lives, TCP sockets made in this test's namespace get buffers of 4 KiB each way:
// a peer that stops reading blocks a writer after a few KiB.
class SmallSocketBuffers {
public:
    SmallSocketBuffers()
        : previousSend(readFile(sendSizes)), previousReceive(readFile(receiveSizes)) {
        EXPECT_TRUE(writeFile(sendSizes, "4096 4096 4096"));
        EXPECT_TRUE(writeFile(receiveSizes, "4096 4096 4096"));
    }
    ~SmallSocketBuffers() {
        writeFile(sendSizes, previousSend);
        writeFile(receiveSizes, previousReceive);
    }

private:
    const char *sendSizes = "/proc/sys/net/ipv4/tcp_wmem";
    const char *receiveSizes = "/proc/sys/net/ipv4/tcp_rmem";
    std::string previousSend, previousReceive;
};

// While it lives, the workstation's name does not resolve in this test's namespace: a
// program cannot find its own address.
class OwnNameUnresolvable {
public:
    OwnNameUnresolvable() {
        gethostname(previous, sizeof previous - 1);
        const char name[] = "workstation.invalid";
        EXPECT_EQ(0, sethostname(name, sizeof name - 1));
    }
    ~OwnNameUnresolvable() { EXPECT_EQ(0, sethostname(previous, strlen(previous))); }

private:
    char previous[256] = {0};
};

// swdiag's usage text, as it prints it.
const std::string SWDIAG_USAGE =
    "usage:\nswdiag [host]\n -get-version-string\n -reboot\n -get-uptime\n"
    " -get-extended-values\n -get-ethernet-address\n -get-active-ethernet-port\n"
    " -set-active-ethernet-port <port>\n -serial-test\n -stop-update\n -start-update\n"
    " -debug\n -test-link <mtu>\n -notify <type_bits_1_32> [<type_bits_33_64>]\n"
    " -set-web-password [<username> <password>]\n -lock\n -disable <taskname>\n"
    " -get-packet-counts\n -get-jw-packet-counts\n";

// The usage texts of the other programs that refuse command lines, as they print them;
// alertfwd and routealarm name themselves by the path they were started with.
const std::string MCUBURN_USAGE = "usage: mcuburn <host> <serial_port> <filename> \n";
const std::string MCUPOKE_USAGE = "usage:\nmcupoke <host> <port> <command> <rxlen> <txbytes>\n";

inline std::string alertfwdUsage() {
    return "usage: " + binPath("alertfwd") +
           " <host> <port> <low_type_bits> <high_type_bits> [-v] [switch names]\n";
}

inline std::string routealarmUsage() {
    return "usage: " + binPath("routealarm") +
           " <host> <port> [-v] [jw switch names] [jw ethernet addresses]\n";
}

// The receiving port of a switch's registration ("ok 127.0.0.1:PORT types ..."), or 0.
inline int registeredPort(const std::string &registration) {
    size_t colon = registration.find(':');
    return colon == std::string::npos ? 0 : atoi(registration.c_str() + colon + 1);
}

// The registration a switch holds for a receiver on this workstation, as swsim's
// control channel tells it.
inline std::string registrationOf(int port, const char *types) {
    return "ok 127.0.0.1:" + std::to_string(port) + " types " + types;
}

// The port number in a "using udp port %d" line of a program's output, or 0.
inline int usedPort(const std::string &out) {
    size_t at = out.find("using udp port ");
    return at == std::string::npos ? 0 : atoi(out.c_str() + at + 15);
}



// S3 records of size bytes of 0xAA loaded at 0x01000000, 32 to a line: an image far
// larger than the socket buffers hold when sized in mebibytes.
inline std::string largeFlashImage(unsigned size) {
    std::string records;
    char line[96];
    for (unsigned address = 0; address < size; address += 32) {
        unsigned base = 0x01000000u + address;
        unsigned sum = 0x25 + (base >> 24) + (base >> 16 & 0xFF) + (base >> 8 & 0xFF) +
                       (base & 0xFF) + 32 * 0xAA;
        snprintf(line, sizeof line, "S325%08X%s%02X\n", base, std::string(64, 'A').c_str(),
                 0xFF - sum % 256);
        records += line;
    }
    return records;
}

inline std::string fixture(const std::string &name) {
    return readFile(std::string(KX_SOURCE_DIR) + "/tests/e2e/fixtures/" + name);
}

// What connection number n of a switch's service received ("127.0.0.2", "web", 1).
inline std::string recorded(const Simulator &sim, const std::string &address,
                            const std::string &service, int n) {
    return readFile(sim.recordDir() + "/" + address + "-" + service + "-" + std::to_string(n) +
                    ".bin");
}

// How many connections swsim recorded for the switch at address (any service).
inline int connectionsTo(const Simulator &sim, const std::string &address) {
    int count = 0;
    DIR *dir = opendir(sim.recordDir().c_str());
    for (struct dirent *e = dir ? readdir(dir) : nullptr; e != nullptr; e = readdir(dir))
        if (std::string(e->d_name).rfind(address + "-", 0) == 0)
            count++;
    if (dir != nullptr)
        closedir(dir);
    return count;
}

// The lines of text without their newlines; a last line without one counts too.
inline std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// text with every insist report line ("kx_Unit:123") written as "kx_Unit:N", so that
// outputs compare whole without pinning source line numbers.
inline std::string withInsistLinesMasked(const std::string &text) {
    static const std::regex report("(kx_[A-Za-z]+):[0-9]+");
    std::istringstream lines(text);
    std::string line, masked;
    while (std::getline(lines, line)) {
        masked += std::regex_match(line, report) ? std::regex_replace(line, report, "$1:N") : line;
        if (!lines.eof())
            masked += "\n";
    }
    return masked;
}

}  // namespace kxtest

#endif
