// Capturing loopback traffic with tcpdump.
#include "packet_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "process_runner.h"

namespace kxtest {

namespace {

const int LISTEN_WITHIN_MS = 5000;
// tcpdump takes packets from the kernel in blocks that wait up to a second to fill, and
// what it has not taken when it is told to end is lost: the last block gets this long.
const int SETTLE_MS = 1500;
const int END_WITHIN_MS = 5000;

}  // namespace

PacketCapture::PacketCapture(const std::string &file) : path(file) {
    std::string program = installedPath("tcpdump");
    if (program.empty()) {
        writeFile(logs.path("err"), "tcpdump is not installed\n");
        return;
    }
    // A buffer of 32 MiB holds a link test's burst while tcpdump waits for a processor;
    // -U writes each packet out as it is taken.
    if (!tcpdump.start(program, {"-i", "lo", "-n", "-U", "-B", "32768", "-w", path}, {},
                       logs.path("out"), logs.path("err")))
        return;
    for (int waited = 0; waited < LISTEN_WITHIN_MS && tcpdump.running(); waited += 10) {
        if (errors().find("listening on lo") != std::string::npos) {
            listening = true;
            return;
        }
        usleep(10 * 1000);
    }
}

bool PacketCapture::stop() {
    if (stopped || !listening)
        return complete;
    stopped = true;
    usleep(SETTLE_MS * 1000);
    tcpdump.signal(SIGINT);
    if (!tcpdump.waitEnd(END_WITHIN_MS)) {
        tcpdump.killGroup();
        return false;
    }
    complete = tcpdump.exitStatus() == 0 &&
               errors().find("\n0 packets dropped by kernel") != std::string::npos;
    return complete;
}

}  // namespace kxtest
