// Exchanges written as a capture file by the test, for what swsim on loopback does not
// send: a switch whose FIN rides on the segment that cuts its reply short, as real
// switches' often does.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "dissector_test.h"
#include "hex.h"

using namespace kxtest;

namespace {

const uint8_t SYN = 0x02, FIN = 0x01, PSH = 0x08, ACK = 0x10;

std::string big16(unsigned value) { return {char(value >> 8), char(value)}; }
std::string big32(unsigned value) { return big16(value >> 16) + big16(value & 0xffff); }
std::string little32(unsigned value) {
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// One TCP segment between two 127.0.0.x addresses, in an Ethernet frame (checksums 0:
// Wireshark does not check them unless asked to).
std::string segment(int from, int to, unsigned fromPort, unsigned toPort, unsigned seq,
                    unsigned ack, uint8_t flags, const std::string &payload = "") {
    std::string tcp = big16(fromPort) + big16(toPort) + big32(seq) + big32(ack) +
                      std::string{char(5 << 4), char(flags)} + big16(65535) + big32(0);
    std::string ip = std::string{0x45, 0} + big16(20 + tcp.size() + payload.size()) +
                     big16(1) + big16(0) + std::string{64, 6} + big16(0) +
                     std::string{127, 0, 0, char(from)} + std::string{127, 0, 0, char(to)};
    return std::string(12, '\0') + big16(0x0800) + ip + tcp + payload;
}

// A pcap file of the frames, a microsecond apart.
std::string pcap(const std::vector<std::string> &frames) {
    std::string file = little32(0xa1b2c3d4) + std::string{2, 0, 4, 0} + little32(0) +
                       little32(0) + little32(65535) + little32(1);
    for (size_t i = 0; i < frames.size(); i++)
        file += little32(1) + little32(i) + little32(frames[i].size()) +
                little32(frames[i].size()) + frames[i];
    return file;
}

class DissectorCrafted : public DissectorTest {};

TEST_F(DissectorCrafted, AReplyCutByAFinInItsOwnSegmentIsMarkedLikeOneCutBeforeIt) {
    const int CLIENT = 1, SWITCH = 2;
    const unsigned PORT = 40000;
    std::string request = std::string("KX test port v1: workstation diagnostics.") +
                          bytes("00 00 00 08  00 00 00 10 00 00 00 00");
    std::string halfReply = bytes("00 00 18 10  00 00 00 10 00 00 00 00  00 00 00 03 00 00 00 00") +
                            std::string(2990, '\0');
    std::string file = dir.path("cut.pcap");
    writeFile(file, pcap({
        segment(CLIENT, SWITCH, PORT, 4002, 0, 0, SYN),
        segment(SWITCH, CLIENT, 4002, PORT, 0, 1, SYN | ACK),
        segment(CLIENT, SWITCH, PORT, 4002, 1, 1, ACK),
        segment(CLIENT, SWITCH, PORT, 4002, 1, 1, PSH | ACK, request),
        segment(SWITCH, CLIENT, 4002, PORT, 1, 1 + request.size(), FIN | PSH | ACK, halfReply),
    }));

    Rows cut = tshark.fields(file, "kxtest.response_to",
                             {"kxtest.request_type", "kxtest.counters.ports", "kxtest.expert.closed",
                              "_ws.expert.message"});
    ASSERT_EQ(1u, cut.size());
    EXPECT_EQ("16", cut[0][0]);
    EXPECT_EQ("3", cut[0][1]);
    EXPECT_EQ("1", cut[0][2]);
    EXPECT_NE(std::string::npos,
              cut[0][3].find("The connection closed inside the reply to "
                             "KX_TEST_GET_PACKET_COUNTERS (3010 of 6164 bytes)"))
        << cut[0][3];
    EXPECT_EQ("", tshark.failures(file));
}

}  // namespace
