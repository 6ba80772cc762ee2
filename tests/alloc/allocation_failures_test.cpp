// Every allocating operation of the library, walked through the failure of each of its
// allocations in turn (the allocation-failure build, KX_ALLOCATION_FAILURES): each failure
// must end in the operation's own failure result and report, every block taken must be
// given back, and the run without a failure must come out whole.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hex.h"
#include "kx_Flashburn.h"
#include "kx_Mcuburn.h"
#include "kx_RollcallClient.h"
#include "kx_SwitchFile.h"
#include "kx_TestClient.h"
#include "kx_WebClient.h"
#include "kx_allocation.h"
#include "print_capture.h"
#include "temp_dir.h"
#include "test_port.h"

using namespace kxtest;

namespace {

// Runs run(k) for k = 1, 2, ...; run arms the k-th allocation to fail with
// kx_failAllocation(k) where its operation begins, and judges the outcome. Stops after
// the first run in which nothing failed and returns how many allocations that run made.
// No run may keep a block.
long failEachAllocationInTurn(const std::function<void(long k)> &run) {
    for (long k = 1; k <= 20; k++) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " fails");
        long liveBefore = kx_liveBlocks();
        run(k);
        bool failed = kx_allocationFailed();
        long made = kx_allocationsMade();
        kx_failAllocation(0);
        EXPECT_EQ(liveBefore, kx_liveBlocks()) << "blocks leaked";
        if (!failed)
            return made;
    }
    ADD_FAILURE() << "the operation never ran without a failing allocation";
    return -1;
}

bool isOnlyInsistReport(const std::vector<std::string> &lines, const char *unit) {
    return lines.size() == 1 && isInsistReport(lines[0], unit);
}

// ---- Discovery ----------------------------------------------------------------------------

// Switches on 127.0.0.1 to 127.0.0.count that answer the first rollcall query once each,
// from their port 4004, in address order.
class AnsweringSwitches {
public:
    explicit AnsweringSwitches(int count) {
        query = boundSocket(INADDR_ANY);
        for (int i = 1; i <= count; i++)
            switches.push_back(boundSocket(INADDR_LOOPBACK - 1 + i));
        answerer = std::thread([this] { answerFirstQuery(); });
    }
    ~AnsweringSwitches() {
        answerer.join();
        ::close(query);
        for (int fd : switches)
            ::close(fd);
    }
    static int address(int i) { return (int)htonl(INADDR_LOOPBACK - 1 + i); }

private:
    static int boundSocket(in_addr_t address) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        struct sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_port = htons(KX_ROLLCALL_PORT);
        local.sin_addr.s_addr = htonl(address);
        EXPECT_EQ(0, bind(fd, (struct sockaddr *)&local, sizeof local)) << strerror(errno);
        return fd;
    }
    void answerFirstQuery() {
        struct pollfd ready = {query, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1)
            return;  // no query came: the client failed before discovery began
        kx_rollcall_message_t m;
        struct sockaddr_in client;
        socklen_t length = sizeof client;
        if (recvfrom(query, &m, sizeof m, 0, (struct sockaddr *)&client, &length) != sizeof m)
            return;
        m.type = KX_ROLLCALL_REPLY;
        for (int fd : switches)
            sendto(fd, &m, sizeof m, 0, (struct sockaddr *)&client, sizeof client);
    }
    int query;
    std::vector<int> switches;
    std::thread answerer;
};

TEST(AllocationFailure, DiscoveryFailsWithInsistWhenItsArrayCannotBeHadOrGrown) {
    const int SWITCHES = 101;  // one past the array the client starts with
    long allocations = failEachAllocationInTurn([&](long k) {
        PrintCapture printed;
        kx_failAllocation(k);
        kx_RollcallClient client;
        bool constructed = !kx_allocationFailed();
        ASSERT_TRUE(client.open());
        std::unique_ptr<AnsweringSwitches> switches;
        if (constructed)  // a client without its array never asks
            switches.reset(new AnsweringSwitches(SWITCHES));
        int *found = 0;
        int n = client.findAddresses(&found);
        switches.reset();
        client.close();
        if (!constructed) {  // the constructor's report, then findAddresses's
            EXPECT_EQ(0, n);
            ASSERT_EQ(2u, printed.lines().size());
            EXPECT_TRUE(isInsistReport(printed.lines()[0], "kx_RollcallClient"));
            EXPECT_TRUE(isInsistReport(printed.lines()[1], "kx_RollcallClient"));
        } else if (kx_allocationFailed()) {
            EXPECT_EQ(0, n);
            EXPECT_TRUE(isOnlyInsistReport(printed.lines(), "kx_RollcallClient"));
        } else {
            ASSERT_EQ(SWITCHES, n);
            std::vector<int> addresses(found, found + n), expected;
            for (int i = 1; i <= SWITCHES; i++)
                expected.push_back(AnsweringSwitches::address(i));
            std::sort(addresses.begin(), addresses.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(expected, addresses);
            EXPECT_TRUE(printed.lines().empty());
        }
    });
    EXPECT_EQ(2, allocations);  // the array, then its doubling
}

// ---- Web client ---------------------------------------------------------------------------

// A reply of exactly 3,000,000 bytes: 300,000 words "w000000" to "w299999", one a line.
std::string bigReply() {
    std::string text;
    char word[16];
    for (int i = 0; i < 300000; i++) {
        snprintf(word, sizeof word, "w%06d\n", i);
        text += word;
    }
    return text + std::string(3000000 - text.size(), '\n');
}

TEST(AllocationFailure, WebFetchFailsAndKeepsItsBufferWhenTheBufferCannotGrow) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.path("big.html"), bigReply()));
    ASSERT_TRUE(writeFile(dir.path("small.html"), "<p>still here</p>"));
    long allocations = failEachAllocationInTurn([&](long k) {
        PrintCapture printed;
        kx_failAllocation(k);
        kx_WebClient client;
        bool constructed = !kx_allocationFailed();
        char *reply = client.get(dir.path("big.html").c_str());
        if (!constructed) {  // no buffer at all: every fetch fails its insist
            EXPECT_EQ(nullptr, reply);
            EXPECT_TRUE(isOnlyInsistReport(printed.lines(), "kx_WebClient"));
            return;
        }
        if (kx_allocationFailed()) {
            EXPECT_EQ(nullptr, reply);
            EXPECT_EQ(std::vector<std::string>{"malloc failed"}, printed.lines());
            EXPECT_EQ(nullptr, client.token());
            // The buffer the client had still serves the next fetch, which needs no more.
            ASSERT_NE(nullptr, client.get(dir.path("small.html").c_str()));
            EXPECT_STREQ("still", client.token());
            EXPECT_STREQ("here", client.token());
            EXPECT_EQ(nullptr, client.token());
            return;
        }
        ASSERT_NE(nullptr, reply);
        int words = 0;
        char *first = client.token(), *last = first;
        for (char *word = first; word != nullptr; word = client.token()) {
            last = word;
            words++;
        }
        EXPECT_EQ(300000, words);
        EXPECT_STREQ("w000000", first);
        EXPECT_STREQ("w299999", last);
    });
    EXPECT_EQ(2, allocations);  // 1,000,000 bytes, then 4,000,000 at once: the file's size is known
}

// ---- Firmware images ----------------------------------------------------------------------

// Two contiguous S3 records of 8 and 4 bytes from 0x00010000, and the end record.
const char *const FLASH_IMAGE_FILE =
    "S30D000100000102030405060708CD\n"
    "S309000100081122334443\n"
    "S9030000FC\n";

TEST(AllocationFailure, FlashImageFailsWithItsMallocReportWhenTheBlockCannotBeHad) {
    TempDir dir;
    std::string file = dir.path("image.s3");
    ASSERT_TRUE(writeFile(file, FLASH_IMAGE_FILE));
    long allocations = failEachAllocationInTurn([&](long k) {
        PrintCapture printed;
        kx_Flashburn loader(1);
        char untouched = 0, *image = &untouched;
        unsigned start = 0;
        kx_failAllocation(k);
        int size = loader.getImage(file.c_str(), &image, &start);
        if (kx_allocationFailed()) {
            EXPECT_EQ(0, size);
            EXPECT_EQ(std::vector<std::string>({"size = 12", "reading image file",
                                                "couldn't malloc 12 bytes",
                                                "error in  " + file}),
                      printed.lines());
            return;
        }
        ASSERT_EQ(12, size);
        EXPECT_EQ(0x10000u, start);
        EXPECT_BYTES_EQ(bytes("01 02 03 04 05 06 07 08  11 22 33 44"), std::string(image, 12));
        kx_hookedFree(image);  // the caller's block, counted as the library's
    });
    EXPECT_EQ(1, allocations);
}

// A record that claims more data than its line holds can never be read, so it adds
// nothing to the block: the claim of 250 bytes on a line of four characters costs none.
TEST(AllocationFailure, FlashImageTakesNoMoreThanItsLinesCanHold) {
    TempDir dir;
    std::string file = dir.path("image.s3");
    ASSERT_TRUE(writeFile(file, "S30900010000DEADBEEFBD\nS3FF\n"));
    PrintCapture printed;
    kx_Flashburn loader(1);
    char *image = nullptr;
    unsigned start = 0;
    kx_failAllocation(0);
    EXPECT_EQ(0, loader.getImage(file.c_str(), &image, &start));
    EXPECT_GE(4u, kx_largestAllocation());
    EXPECT_EQ(std::vector<std::string>({"size = 254", "reading image file", "error on line 2",
                                        "error in  " + file}),
              printed.lines());
}

TEST(AllocationFailure, MicrocontrollerImageAllocatesNothing) {
    TempDir dir;
    std::string file = dir.path("card.s19");
    ASSERT_TRUE(writeFile(file, "S107800001020304" "6E\nS9030000FC\n"));
    PrintCapture printed;
    kx_Mcuburn loader(0);
    char version[KX_FIRMWARE_VERSION_SIZE] = "none";
    kx_failAllocation(1);
    EXPECT_EQ(1, loader.getFirmwareVersion(file.c_str(), version));
    EXPECT_EQ(0, kx_allocationsMade());
    kx_failAllocation(0);
    EXPECT_STREQ("none", version);
    EXPECT_TRUE(printed.lines().empty());
}

// ---- Switch file --------------------------------------------------------------------------

TEST(AllocationFailure, SwitchFileFailsWithInsistAndFreesTheEarlierList) {
    TempDir dir;
    std::string file = dir.path("switches");
    ASSERT_TRUE(writeFile(file, "10.0.0.1\n10.0.0.2\n10.0.0.3\n"));
    long allocations = failEachAllocationInTurn([&](long k) {
        PrintCapture printed;
        kx_SwitchFile list;
        int *earlier = 0;
        ASSERT_EQ(3, list.fromFile(file.c_str(), &earlier));  // a list to give up
        long liveWithEarlier = kx_liveBlocks();
        int *addresses = 0;
        kx_failAllocation(k);
        int n = list.fromFile(file.c_str(), &addresses);
        if (kx_allocationFailed()) {
            EXPECT_EQ(0, n);
            EXPECT_EQ(nullptr, addresses);
            EXPECT_TRUE(isOnlyInsistReport(printed.lines(), "kx_SwitchFile"));
            EXPECT_EQ(liveWithEarlier - 1, kx_liveBlocks());
            return;
        }
        ASSERT_EQ(3, n);
        EXPECT_BYTES_EQ(bytes("0a 00 00 01  0a 00 00 02  0a 00 00 03"),
                        std::string((const char *)addresses, 12));
    });
    EXPECT_EQ(1, allocations);
}

// ---- jw port states -----------------------------------------------------------------------

// A test-port client that talks over the socket it is handed.
class AttachedClient : public kx_TestClient {
public:
    void attach(int descriptor) {
        fd = descriptor;
        ipAddress = 0;
    }
    int connection() const { return fd; }
};

// One port state: type 36, port 1, good 0x22:0x11, bad 0x44:0x33, bad routes 5.
const std::string JW_REPLY = bytes(
    "00 00 00 3c"
    "00 00 00 24  00 00 00 00  00 00 00 01  00 00 00 63"
    "00 00 00 11  00 00 00 22  00 00 00 33  00 00 00 44"
    "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 05  00 00 00 00  00 00 00 00"
    "00 00 00 00");
const std::string JW_REQUEST = bytes("00 00 00 3c  00 00 00 24") + zeros(56);

// Runs a jw request over a socket pair whose far end holds JW_REPLY; returns its result
// and stores what the client wrote (the request and the farewell byte of close).
int jwExchange(const std::function<int(kx_TestClient &)> &request, std::string *written) {
    int pair[2];
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    EXPECT_EQ((ssize_t)JW_REPLY.size(), write(pair[1], JW_REPLY.data(), JW_REPLY.size()));
    int result;
    {
        AttachedClient client;
        client.attach(pair[0]);
        result = request(client);
        client.close();
    }
    char received[256];
    ssize_t n = read(pair[1], received, sizeof received);
    written->assign(received, n > 0 ? (size_t)n : 0);
    ::close(pair[1]);
    return result;
}

TEST(AllocationFailure, JwRequestsFailWithInsistBeforeSendingWhenTheirRoomCannotBeHad) {
    struct Case {
        const char *name;
        std::function<int(kx_TestClient &)> request;
        int result;  // when nothing fails
    };
    static kx_int64 good[JW_MAX_PORTS], bad[JW_MAX_PORTS];
    static int invalidRoutes[JW_MAX_PORTS], port;
    Case cases[] = {
        {"jw_getPacketCounters",
         [](kx_TestClient &c) {
             int n = c.jw_getPacketCounters(good, bad);
             if (n == 1) {  // the counters of the one port
                 EXPECT_EQ(0x22, good[0].high.get());
                 EXPECT_EQ(0x11, good[0].low.get());
                 EXPECT_EQ(0x44, bad[0].high.get());
                 EXPECT_EQ(0x33, bad[0].low.get());
             }
             return n;
         },
         1},
        {"jw_getInvalidRoutes",
         [](kx_TestClient &c) {
             invalidRoutes[0] = 0;
             port = -1;
             int changed = c.jw_getInvalidRoutes(invalidRoutes, &port);
             if (changed) {
                 EXPECT_EQ(5, invalidRoutes[0]);
                 EXPECT_EQ(0, port);
             }
             return changed;
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        long allocations = failEachAllocationInTurn([&](long k) {
            PrintCapture printed;
            std::string written;
            int result = jwExchange(
                [&](kx_TestClient &client) {
                    kx_failAllocation(k);
                    return c.request(client);
                },
                &written);
            if (kx_allocationFailed()) {
                EXPECT_EQ(0, result);
                EXPECT_TRUE(isOnlyInsistReport(printed.lines(), "kx_TestClient"));
                EXPECT_BYTES_EQ(bytes("00"), written);  // no request, only the farewell
                return;
            }
            EXPECT_EQ(c.result, result);
            EXPECT_BYTES_EQ(JW_REQUEST + bytes("00"), written);
            EXPECT_TRUE(printed.lines().empty());
        });
        EXPECT_EQ(1, allocations);
    }
}

}  // namespace
