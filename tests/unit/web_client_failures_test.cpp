// How web fetches fail: names, refused connections, missing files, violated
// preconditions, requests too large for the buffer, servers that go silent or never
// accept, replies over the size limit, and bad settings. Each failure is pinned by the
// exact lines printed and by what reached the server (often: nothing at all).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "web_fixture.h"

using namespace kxtest;

namespace {

using WebFailure = WebClientTest;

// None of the old reply's words is taken before the failed fetch, so the null token() at the end
// shows that the reply was discarded and not merely used up.
TEST_F(WebFailure, RefusedConnectionFailsTheFetchAndDropsTheOldReply) {
    ASSERT_NE(nullptr, fromFile("old reply"));
    EXPECT_EQ(nullptr, web.get(ipv4("127.0.0.3"), "/"));  // nothing listens there
    EXPECT_EQ(Lines({"connect failed"}), lines());
    EXPECT_EQ(nullptr, web.token());
}

// A failed lookup yields address 0, which the fetch then refuses as a violated precondition. Hence
// two lines in this order: the lookup's own message, then the insist report.
TEST_F(WebFailure, UnresolvableNameIsReportedThenRefusedAsAddressZero) {
    EXPECT_EQ(nullptr, web.get("no-such-switch.invalid", "/"));
    ASSERT_EQ(2u, lines().size());
    EXPECT_EQ("can't get IP address of no-such-switch.invalid", lines()[0]);
    EXPECT_TRUE(isInsistReport(lines()[1], "kx_WebClient")) << lines()[1];
    printed.clear();
    // This is a well-formed address, but its bits equal INADDR_NONE, the error value of
    // inet_addr(). getServer() reports it like an unknown name and returns 0.
    EXPECT_EQ(0, web.getServer("255.255.255.255"));
    EXPECT_EQ(Lines({"can't get IP address of 255.255.255.255"}), lines());
    EXPECT_EQ(ipv4("127.0.0.9"), web.getServer("127.0.0.9"));
}

TEST_F(WebFailure, MissingFileIsNamed) {
    std::string path = dir.path("absent");
    EXPECT_EQ(nullptr, web.get(path.c_str()));
    EXPECT_EQ(Lines({"couldn't open \"" + path + "\""}), lines());
}

TEST_F(WebFailure, ViolatedPreconditionsSendNothing) {
    const char *nullValue[] = {"a", nullptr};
    const char *pairs[] = {"a", "1"};
    ScriptedPeer peer(SERVER, KX_WEB_PORT);  // no script: any connection fails the test
    peer.start();
    EXPECT_EQ(nullptr, web.get(0, "/"));
    EXPECT_EQ(nullptr, web.get(ipv4(SERVER), (const char *)nullptr));
    EXPECT_EQ(nullptr, web.post(ipv4(SERVER), "/x", 0, pairs));
    EXPECT_EQ(nullptr, web.post(ipv4(SERVER), "/x", 1, nullValue));
    // With no pairs argument this is the argument-list form of post(); the call with 0 and pairs
    // above covers the array form.
    EXPECT_EQ(nullptr, web.post(ipv4(SERVER), "/x", 0));
    peer.finish();
    // One report for each of the five calls, so no call fails silently or reports twice.
    ASSERT_EQ(5u, lines().size());
    for (const std::string &line : lines())
        EXPECT_TRUE(isInsistReport(line, "kx_WebClient")) << line;
}

// ---- Requests too large for the buffer --------------------------------------------------

TEST_F(WebFailure, UrlThatFillsTheBufferIsSentOneMoreIsRefused) {
    // "GET " + url + " HTTP/1.0\r\n" and its NUL must fit the 1,000,000-byte buffer.
    std::string fits(999984, 'u'), tooLong(999985, 'u');
    fits[0] = tooLong[0] = '/';
    ScriptedPeer peer(SERVER, KX_WEB_PORT);
    // The 15 is "GET " (4) plus " HTTP/1.0\r\n" (11): 999,984 + 15 = 999,999 bytes on the wire,
    // and the NUL, which is not sent, makes 1,000,000. Only one connection is scripted, so the
    // longer URL must be refused before connecting.
    answerWebRequest(peer, fits.size() + 15, "ok");
    peer.start();
    EXPECT_NE(nullptr, web.get(ipv4(SERVER), fits.c_str()));
    EXPECT_EQ(nullptr, web.get(ipv4(SERVER), tooLong.c_str()));
    peer.finish();
    // EXPECT_TRUE on a comparison, because EXPECT_EQ would print both strings of about a million
    // bytes on a mismatch.
    EXPECT_TRUE(peer.received(0) == "GET " + fits + " HTTP/1.0\r\n");
    EXPECT_EQ(Lines({"url too long for the 1000000-byte request buffer"}), lines());
}

TEST_F(WebFailure, FormThatFillsTheBufferIsSentOneMoreIsRefused) {
    // "a=" + value and its NUL must fit the buffer.
    std::string fits(999997, 'v'), tooLong(999998, 'v');
    // The form is 2 + 999,997 = 999,999 bytes, and its NUL fills the buffer. This head adds 44
    // bytes on the wire, so the whole request is longer than 1,000,000: the limit applies to the
    // form alone.
    std::string head = "POST /x HTTP/1.0\r\ncontent-length: 999999\r\n\r\n";
    ScriptedPeer peer(SERVER, KX_WEB_PORT);
    answerWebRequest(peer, head.size() + 999999, "ok");
    peer.start();
    EXPECT_NE(nullptr, web.post(ipv4(SERVER), "/x", 1, "a", fits.c_str()));
    EXPECT_EQ(nullptr, web.post(ipv4(SERVER), "/x", 1, "a", tooLong.c_str()));
    peer.finish();
    EXPECT_TRUE(peer.received(0) == head + "a=" + fits);
    EXPECT_EQ(Lines({"form data too long for the 1000000-byte request buffer"}), lines());
}

// ---- Time-outs --------------------------------------------------------------------------

TEST_F(WebFailure, SilentServerTimesOutEvenAfterPartOfTheReply) {
    ScopedEnv limit("KX_WEB_READ_TIMEOUT", "1");
    const std::string request = "GET / HTTP/1.0\r\n";
    // First silence from the start, then silence after a status line. In the second case the
    // client already holds some bytes, yet the fetch must fail and token() must not hand them out.
    for (const char *before : {"", "HTTP/1.0 200 OK\r\n"}) {
        SCOPED_TRACE(before);
        printed.clear();
        ScriptedPeer peer(SERVER, KX_WEB_PORT);
        peer.connection().readBytes(request.size()).write(before).stall();
        peer.start();
        EXPECT_EQ(nullptr, web.get(ipv4(SERVER), "/"));
        EXPECT_EQ(Lines({"read timed out"}), lines());
        EXPECT_EQ(nullptr, web.token());
        peer.finish();
    }
}

// A listener with a backlog of 0 whose one place is taken: the system drops every further
// connection attempt, so a client's connect waits until it gives up.
class FullListener {
public:
    explicit FullListener(const char *address) {
        struct sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(KX_WEB_PORT);
        // No htonl() here, unlike htons() for the port: ipv4() already gives the address in
        // network byte order.
        a.sin_addr.s_addr = (in_addr_t)ipv4(address);
        listener = socket(AF_INET, SOCK_STREAM, 0);
        filler = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        // Lets bind() succeed although connections from earlier tests on the same address and port
        // may still be in TIME_WAIT.
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The order matters: filler can connect only once the socket listens. The system completes
        // that connection without an accept(), which is what takes the one place in the queue.
        ok = bind(listener, (struct sockaddr *)&a, sizeof a) == 0 && listen(listener, 0) == 0 &&
             connect(filler, (struct sockaddr *)&a, sizeof a) == 0;
    }
    ~FullListener() {
        ::close(filler);
        ::close(listener);
    }
    // True only when bind, listen and the filling connect all succeeded. Tests must check it
    // first, since a constructor cannot use ASSERT_ macros, and without a full queue the connect
    // would not time out.
    bool ok;

private:
    // Nothing calls accept() on listener, so filler's connection keeps its place in the queue.
    int listener, filler;
};

TEST_F(WebFailure, ServerThatNeverAcceptsTimesOutTheConnect) {
    ScopedEnv limit("KX_WEB_CONNECT_TIMEOUT", "1");
    FullListener full(SERVER);
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(nullptr, web.get(ipv4(SERVER), "/"));
    EXPECT_EQ(Lines({"connect timed out"}), lines());
}

// One value of one setting. accepted decides both whether the peer gets a script and which outcome
// is expected.
struct SettingCase {
    const char *variable;
    const char *value;
    bool accepted;
};

TEST_F(WebFailure, TimeOutSettingsTakeWholeSecondsFromOneToADay) {
    // Both edges are pinned from each side: 0 and 86401 are refused, 1 and 86400 accepted. The
    // other values check that a leading blank, a trailing unit or an exponent is refused rather
    // than partly read as a number.
    const SettingCase cases[] = {
        {"KX_WEB_READ_TIMEOUT", "", false},      {"KX_WEB_READ_TIMEOUT", "0", false},
        {"KX_WEB_READ_TIMEOUT", "-5", false},    {"KX_WEB_READ_TIMEOUT", "10s", false},
        {"KX_WEB_READ_TIMEOUT", "1e3", false},   {"KX_WEB_READ_TIMEOUT", "86401", false},
        {"KX_WEB_CONNECT_TIMEOUT", " 5", false}, {"KX_WEB_CONNECT_TIMEOUT", "x", false},
        {"KX_WEB_READ_TIMEOUT", "86400", true},  {"KX_WEB_CONNECT_TIMEOUT", "1", true},
    };
    for (const SettingCase &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        printed.clear();
        ScopedEnv setting(c.variable, c.value);
        ScriptedPeer peer(SERVER, KX_WEB_PORT);  // a refused setting must not connect
        if (c.accepted)
            answerWebRequest(peer, strlen("GET / HTTP/1.0\r\n"), "ok");
        peer.start();
        char *result = web.get(ipv4(SERVER), "/");
        peer.finish();
        if (c.accepted) {
            EXPECT_NE(nullptr, result);
            EXPECT_EQ(Lines(), lines());
        } else {
            EXPECT_EQ(nullptr, result);
            EXPECT_EQ(Lines({std::string(c.variable) +
                             " must be a whole number of seconds from 1 to 86400"}),
                      lines());
        }
    }
}

// ---- Reply limit ------------------------------------------------------------------------

const char *const TOO_LARGE = "reply larger than 1000 bytes; giving up";

TEST_F(WebFailure, ReplyOverTheLimitIsGivenUpWhetherOrNotItsSizeIsAnnounced) {
    ScopedEnv limit("KX_WEB_MAX_REPLY", "1000");
    // 999 letters and the newline make exactly 1000 bytes, which is still accepted; the "b" added
    // below makes 1001. The newline counts towards the limit though it belongs to no word.
    const std::string atLimit = std::string(999, 'a') + "\n";
    ASSERT_NE(nullptr, fromFile(atLimit));
    EXPECT_EQ(Lines({std::string(999, 'a')}), words());
    EXPECT_EQ(nullptr, fromFile(atLimit + "b"));
    EXPECT_EQ(Lines({TOO_LARGE}), lines());
    EXPECT_EQ(nullptr, web.token());
    // Over the network: no header, a header that tells the truth, one that says less.
    const std::string body(4000, 'x');
    // The body alone is four times the limit. The last header announces only 10 bytes, so this
    // also shows that the limit applies to what arrives and not to what was announced.
    for (const char *head : {"", "HTTP/1.0 200 OK\r\nContent-Length: 4000\r\n\r\n",
                             "HTTP/1.0 200 OK\r\ncontent-length: 10\r\n\r\n"}) {
        SCOPED_TRACE(head);
        printed.clear();
        ScriptedPeer peer(SERVER, KX_WEB_PORT);
        answerWebRequest(peer, strlen("GET / HTTP/1.0\r\n"), head + body);
        peer.start();
        EXPECT_EQ(nullptr, web.get(ipv4(SERVER), "/"));
        peer.finish();
        EXPECT_EQ(Lines({TOO_LARGE}), lines());
    }
    // The client still serves the next fetch.
    ASSERT_NE(nullptr, fromFile("small reply"));
    EXPECT_EQ(Lines({"small", "reply"}), words());
}

// What the process holds in memory now.
size_t residentBytes() {
    // The first two fields of statm are the total and the resident size, both in pages; the first
    // is read only to reach the second.
    long pages = 0, resident = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    // A failure is recorded but does not end the function, so the file still has to be closed
    // below if it was opened.
    if (statm == nullptr || fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        ADD_FAILURE() << "cannot read /proc/self/statm";
    if (statm != nullptr)
        fclose(statm);
    return (size_t)resident * (size_t)sysconf(_SC_PAGESIZE);
}

#if defined(__SANITIZE_ADDRESS__)
#define KX_KEEPS_FREED_MEMORY 1  // AddressSanitizer holds freed blocks in quarantine
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested #if keeps __has_feature(...) away from preprocessors that lack it, which could not
// parse the call even behind a defined() in the same condition.
#define KX_KEEPS_FREED_MEMORY 1
#endif
#endif

TEST_F(WebFailure, ReplyOverTheLimitHandsBackTheMemoryItTook) {
#ifdef KX_KEEPS_FREED_MEMORY
    // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
    GTEST_SKIP() << "freed memory stays resident under AddressSanitizer";
#endif
    ScopedEnv limit("KX_WEB_MAX_REPLY", "33554432");  // 32 MiB
    const std::string path = dir.path("big");
    // The file is 40 MiB, 8 MiB over the limit. The string is a temporary, destroyed at the end of
    // this statement, so it is gone before the baseline is measured.
    ASSERT_TRUE(writeFile(path, std::string(40 << 20, 'x')));
    size_t before = residentBytes();
    EXPECT_EQ(nullptr, web.get(path.c_str()));
    EXPECT_EQ(Lines({"reply larger than 33554432 bytes; giving up"}), lines());
    // A client still holding the roughly 32 MiB it had read would exceed this margin; 8 MiB leaves
    // room for smaller changes in the process's memory.
    EXPECT_LT(residentBytes(), before + (8 << 20));
}

TEST_F(WebFailure, ReplyLimitSettingTakesWholeBytesFromOneToAGibibyte) {
    const char *const refused[] = {"", "0", "-1", "64k", "1e6", " 5", "1073741825",
                                   "99999999999"};
    for (const char *value : refused) {
        SCOPED_TRACE(value);
        printed.clear();
        ScopedEnv setting("KX_WEB_MAX_REPLY", value);
        ScriptedPeer peer(SERVER, KX_WEB_PORT);  // a refused setting must not connect
        peer.start();
        EXPECT_EQ(nullptr, web.get(ipv4(SERVER), "/"));
        EXPECT_EQ(nullptr, web.post(ipv4(SERVER), "/x", 1, "a", "1"));
        // Reading a file needs no connection but obeys the same setting, so it is refused too and
        // adds the third of the expected lines.
        EXPECT_EQ(nullptr, fromFile("ok"));
        peer.finish();
        const std::string refusal =
            "KX_WEB_MAX_REPLY must be a whole number of bytes from 1 to 1073741824";
        EXPECT_EQ(Lines({refusal, refusal, refusal}), lines());
    }
    printed.clear();
    // The reply "ok" is 2 bytes, so the limit of 2 is met exactly; a limit of 1 would make the
    // fetch fail for its size. The other value is the largest accepted, one below the refused
    // 1073741825.
    for (const char *value : {"2", "1073741824"}) {
        SCOPED_TRACE(value);
        ScopedEnv setting("KX_WEB_MAX_REPLY", value);
        ScriptedPeer peer(SERVER, KX_WEB_PORT);
        answerWebRequest(peer, strlen("GET / HTTP/1.0\r\n"), "ok");
        peer.start();
        EXPECT_NE(nullptr, web.get(ipv4(SERVER), "/"));
        peer.finish();
        EXPECT_EQ(Lines({"ok"}), words());
    }
    // The lines were last cleared before the loop, so this covers both accepted values.
    EXPECT_EQ(Lines(), lines());
}

}  // namespace
