// Records what crosses the loopback interface of the test's private network into a pcap
// file, with tcpdump, while a test runs programs against swsim.
//
//   PacketCapture capture(dir.path("run.pcap"));
//   ASSERT_TRUE(capture.started()) << capture.errors();
//   ... run programs against swsim ...
//   ASSERT_TRUE(capture.stop()) << capture.errors();  // every packet is in the file
//
// Only lo is ever captured: the test bed has no other interface.
#ifndef KXTEST_PACKET_CAPTURE_H
#define KXTEST_PACKET_CAPTURE_H

#include <string>

#include "child_process.h"
#include "temp_dir.h"

namespace kxtest {

class PacketCapture {
public:
    explicit PacketCapture(const std::string &file);
    ~PacketCapture() { stop(); }

    // True once tcpdump listens on lo.
    bool started() const { return listening; }
    // Lets the last packets reach tcpdump, ends it and waits; true when it wrote every
    // packet it was handed and the kernel dropped none. Later calls return the same.
    bool stop();

    const std::string &file() const { return path; }
    std::string errors() const { return readFile(logs.path("err")); }

private:
    std::string path;
    TempDir logs;
    ChildProcess tcpdump;
    bool listening = false;
    bool stopped = false;
    bool complete = false;
};

}  // namespace kxtest

#endif
