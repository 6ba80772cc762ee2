// Tests of the byte fixtures and of the scripted peer, driven by a plain socket client.
#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hex.h"
#include "scripted_peer.h"

using namespace kxtest;

namespace {

// Checks the hex fixtures and byte comparison on strings alone, then the scripted peer over real
// TCP connections on a loopback address. A peer test scripts its connections, calls start(),
// usually drives the peer with a RawClient, and calls finish() before it reads what was received.
// Mismatches between script and traffic come out at finish(), so tests that want one wrap that
// call in EXPECT_NONFATAL_FAILURE. Where a script ends in readUntilEof and a client connects, the
// client sits in an inner block: its destructor closes the socket, which gives that step its end
// before finish().
const char *const PEER = "127.0.0.2";

// A raw client connection to the peer, closed at the end of the test.
class RawClient {
public:
    explicit RawClient(int address) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in to;
        memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_port = htons(KX_TEST_PORT);
        // Stored without htonl, so the caller must pass the address already in network byte order;
        // only the port is converted here.
        to.sin_addr.s_addr = (in_addr_t)address;
        EXPECT_EQ(0, connect(fd, (struct sockaddr *)&to, sizeof to)) << strerror(errno);
    }
    ~RawClient() { end(); }
    void send(const std::string &data) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error that the expectation
        // reports; otherwise SIGPIPE would end the whole test program.
        EXPECT_EQ((ssize_t)data.size(), ::send(fd, data.data(), data.size(), MSG_NOSIGNAL));
    }
    // What arrives within limitMs, up to the end of the stream or count bytes.
    std::string receive(size_t count, int limitMs = 2000) {
        std::string got;
        char chunk[256];
        struct pollfd p = {fd, POLLIN, 0};
        // limitMs starts afresh with each poll, so it bounds the silence between pieces rather
        // than the whole call. Reading at most count - got.size() bytes leaves later ones in the
        // socket for the next call.
        while (got.size() < count && poll(&p, 1, limitMs) == 1) {
            ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0)
                break;
            got.append(chunk, (size_t)n);
        }
        return got;
    }
    bool endOfStream(int limitMs = 2000) {
        char c;
        struct pollfd p = {fd, POLLIN, 0};
        // An orderly close (0) and a reset (-1) both count as the end. False means that time ran
        // out or that a byte was waiting, and that byte is then consumed.
        return poll(&p, 1, limitMs) == 1 && ::read(fd, &c, 1) <= 0;
    }
    void end() {
        if (fd >= 0)
            close(fd);
        // Lets end() run again from the destructor without closing a descriptor number that may by
        // then belong to something else.
        fd = -1;
    }

private:
    int fd;
};

TEST(Bytes, ReadsHexPairsAndSkipsSeparators) {
    // The length 5 is needed because the string begins with a NUL, where the plain constructor
    // would stop.
    EXPECT_EQ(std::string("\x00\xff\x7a\x10\xAB", 5), bytes("00 ff|7A\n10\tAb"));
    EXPECT_EQ(std::string(), bytes(""));
}

TEST(Bytes, MalformedFixtureFailsTheTest) {
    // Offsets count characters of the fixture text, not bytes: in "00 0g" the bad pair begins at
    // 3, in "001" the lone digit stands at 2.
    EXPECT_NONFATAL_FAILURE(bytes("00 0g"), "malformed hex fixture at offset 3");
    EXPECT_NONFATAL_FAILURE(bytes("001"), "malformed hex fixture at offset 2");
}

TEST(Bytes, ComparisonNamesTheFirstDifference) {
    EXPECT_BYTES_EQ(bytes("01 02"), bytes("01 02"));
    EXPECT_NONFATAL_FAILURE(EXPECT_BYTES_EQ(bytes("01 02 03"), bytes("01 07 03")),
                            "at offset 1 (sizes: expected 3, actual 3)");
}

TEST(ScriptedPeer, ServesConnectionsInOrderAndRecordsWhatEachReceived) {
    ScriptedPeer peer(PEER);
    // The reply, "xyz" in hex, is held back until "abc" has come. The later "!" falls to
    // readUntilEof, and received(0) joins what both steps read.
    peer.connection().readBytes(3).write(bytes("78 79 7a")).readUntilEof();
    peer.connection().readUntilEof();
    peer.start();
    {
        RawClient first(peer.address());
        first.send("abc");
        EXPECT_EQ("xyz", first.receive(3));
        first.send("!");
    }
    {
        RawClient second(peer.address());
        second.send("second");
    }
    peer.finish();
    ASSERT_EQ(2u, peer.connectionCount());
    EXPECT_EQ("abc!", peer.received(0));
    EXPECT_EQ("second", peer.received(1));
}

TEST(ScriptedPeer, HalfCloseEndsOurSideButKeepsReading) {
    ScriptedPeer peer(PEER);
    peer.connection().readBytes(1).halfClose().readUntilEof();
    peer.start();
    {
        RawClient client(peer.address());
        client.send("a");
        // The client sees the end of the peer's stream while its own direction is still open, so
        // the "fter" sent next must still be recorded.
        EXPECT_TRUE(client.endOfStream());
        client.send("fter");
    }
    peer.finish();
    EXPECT_EQ("after", peer.received(0));
}

TEST(ScriptedPeer, MissingBytesFailWithinTheLimitAndFreeTheClient) {
    ScriptedPeer peer(PEER, KX_TEST_PORT, 300);
    peer.connection().readBytes(4).write("never sent");
    peer.start();
    RawClient client(peer.address());
    client.send("ab");
    // The client waits ten times the peer's 300 ms, so that the peer's limit is the one that runs
    // out.
    EXPECT_TRUE(client.endOfStream(3000));  // closed by the peer, not left hanging
    // Messages number connections and steps from 1, while received() counts connections from 0.
    EXPECT_NONFATAL_FAILURE(peer.finish(), "connection 1, step 1 (read 4 bytes): got 2 of 4 bytes");
}

TEST(ScriptedPeer, ConnectionThatNeverComesFails) {
    ScriptedPeer peer(PEER, KX_TEST_PORT, 200);
    peer.connection().readUntilEof();
    peer.start();
    EXPECT_NONFATAL_FAILURE(peer.finish(), "connection 1 did not come within 200 ms");
}

TEST(ScriptedPeer, UnscriptedConnectionIsReportedWithWhatItSent) {
    ScriptedPeer peer(PEER);
    // Nothing was scripted, so even the first connection is one too many; its "hi" shows up in the
    // message as 68 69.
    peer.start();
    {
        RawClient intruder(peer.address());
        intruder.send("hi");
    }
    EXPECT_NONFATAL_FAILURE(peer.finish(), "unexpected connection 1, which sent:\n000000  68 69");
}

TEST(ScriptedPeer, StallHoldsTheConnectionUntilTheTestFinishes) {
    ScriptedPeer peer(PEER);
    peer.connection().readBytes(1).stall();
    peer.start();
    RawClient client(peer.address());
    client.send("s");
    // A passing run spends these 200 ms in full, hence the short limit.
    EXPECT_FALSE(client.endOfStream(200));  // still open, nothing comes
    peer.finish();
    EXPECT_TRUE(client.endOfStream());
}

TEST(ScriptedPeer, AcceptNextKeepsTheFirstConnectionOpen) {
    ScriptedPeer peer(PEER);
    // acceptNext() lets the second connection be served while the first stays open; the first is
    // closed only by the time finish() returns, as the checks below show.
    peer.connection().readBytes(1).acceptNext();
    peer.connection().readBytes(1).write("2").readUntilEof();
    peer.start();
    RawClient first(peer.address());
    first.send("1");
    {
        RawClient second(peer.address());
        second.send("b");
        EXPECT_EQ("2", second.receive(1));
    }
    EXPECT_FALSE(first.endOfStream(100));
    peer.finish();
    EXPECT_TRUE(first.endOfStream());
    EXPECT_EQ("1", peer.received(0));
    EXPECT_EQ("b", peer.received(1));
}

TEST(ScriptedPeer, CallRunsInOrderBetweenSteps) {
    // Starts at -1 so that a call that never ran differs from one that saw no bytes.
    int seen = -1;
    ScriptedPeer peer(PEER);
    // The call comes after exactly two bytes were read, so it sees "ab" even if "cd" has already
    // arrived. It captures seen and peer by reference, so both must live until finish() returns.
    peer.connection().readBytes(2).call([&] { seen = (int)peer.received(0).size(); }).readUntilEof();
    peer.start();
    {
        RawClient client(peer.address());
        client.send("ab");
        client.send("cd");
    }
    peer.finish();
    EXPECT_EQ(2, seen);
    EXPECT_EQ("abcd", peer.received(0));
}

}  // namespace
