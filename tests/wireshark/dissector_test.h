// Common ground of the tests of the Wireshark dissector (wireshark/kx.lua): each records
// the loopback traffic of the test bed while the real programs talk to swsim, then
// checks what tshark decodes from it. They are skipped, saying why, where tshark,
// editcap or tcpdump is not installed.
#ifndef KXTEST_DISSECTOR_TEST_H
#define KXTEST_DISSECTOR_TEST_H

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "packet_capture.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "tshark.h"

namespace kxtest {

const std::string WORKSTATION = "127.0.0.1";
const char *const EXPERT_KINDS[] = {"truncated", "length", "unexpected",
                                    "extra",     "unmatched", "closed"};

// A display filter that passes the frames with any expert information of protocol
// (kxtest, kxflash, ...).
inline std::string expertsOf(const std::string &protocol) {
    std::string filter;
    for (const char *kind : EXPERT_KINDS)
        filter += (filter.empty() ? "" : " || ") + protocol + ".expert." + kind;
    return filter;
}

// The expert information of one protocol in the frames between this workstation and
// one switch: the kinds present ("closed", "extra", ...) and every expert message of
// those frames (other protocols' too), one line each.
struct ExpertsSeen {
    std::set<std::string> kinds;
    std::string messages;
};

// The cells of one column.
inline std::vector<std::string> column(const Rows &rows, size_t index) {
    std::vector<std::string> cells;
    for (const std::vector<std::string> &row : rows)
        cells.push_back(index < row.size() ? row[index] : "<no such column>");
    return cells;
}

class DissectorTest : public testing::Test {
protected:
    void SetUp() override {
        std::string missing = Tshark::missingPrograms();
        if (!missing.empty())
            GTEST_SKIP() << "not installed: " << missing << " (Debian packages tshark, tcpdump)";
    }

    void startCapture() {
        capture.reset(new PacketCapture(dir.path("capture.pcap")));
        ASSERT_TRUE(capture->started()) << capture->errors();
    }

    // Ends the capture; the file that holds it.
    std::string stopCapture() {
        EXPECT_TRUE(capture->stop()) << capture->errors();
        return capture->file();
    }

    // The capture decodes without a Lua error, and so do copies of it with bytes
    // changed at random, in the payloads and anywhere: what is wrong is left to expert
    // information.
    void expectRobustDecoding(const std::string &file) {
        EXPECT_EQ("", tshark.failures(file)) << file;
        const int PAYLOAD = 66;  // Ethernet, IPv4 and TCP headers with timestamps
        for (int seed : {1, 2, 3})
            EXPECT_EQ("", tshark.failures(tshark.corrupted(file, seed, 0.02, PAYLOAD)))
                << "seed " << seed;
        EXPECT_EQ("", tshark.failures(tshark.corrupted(file, 4, 0.005, 0))) << "seed 4";
    }

    // The expert information of protocol in a capture, by the address at the other end
    // from this workstation.
    std::map<std::string, ExpertsSeen> expertsBySwitch(const std::string &file,
                                                       const std::string &protocol) {
        std::vector<std::string> fields = {"ip.src", "ip.dst", "_ws.expert.message"};
        for (const char *kind : EXPERT_KINDS)
            fields.push_back(protocol + ".expert." + kind);
        std::map<std::string, ExpertsSeen> seen;
        for (const std::vector<std::string> &row :
             tshark.fields(file, expertsOf(protocol), fields)) {
            ExpertsSeen &of = seen[row.at(0) == WORKSTATION ? row.at(1) : row.at(0)];
            of.messages += row.at(2) + "\n";
            for (size_t k = 0; k < std::size(EXPERT_KINDS); k++)
                if (!row.at(3 + k).empty())
                    of.kinds.insert(EXPERT_KINDS[k]);
        }
        return seen;
    }

    TempDir dir;
    Tshark tshark;
    std::unique_ptr<PacketCapture> capture;
};

}  // namespace kxtest

#endif
