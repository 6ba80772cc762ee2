// pagefetch against swsim: the words of a page or a form's answer, the bytes that reached
// the switch, the usage text, and every way a fetch fails, with exact output and status.
#include <gtest/gtest.h>

#include "e2e.h"
#include "hex.h"

using namespace kxtest;

namespace {

// Compared with standard output as a whole, so it must match the program's text to the last
// newline.
const std::string USAGE = "usage: pagefetch <switchname> <url> [post values]\n";

// 127.0.0.2 serves pages of its own (/big: 200,000 bytes of numbered words); 127.0.0.3 accepts and never answers; nothing
// listens on port 80 of 127.0.0.4; 127.0.0.5 reads a form and closes without answering.
const char *SCENARIO =
    "switch 127.0.0.2 kx\n"
    "page /hello <p>Hello, <b>operator</b>.</p>\\n\n"
    "reply /empty\n"
    "reply /bare a line\\nwithout header\n"
    "page-size /big 200000\n"
    "switch 127.0.0.3 kx\n"
    "fault web stall\n"
    "switch 127.0.0.4 kx\n"
    "fault web refuse\n"
    "switch 127.0.0.5 kx\n"
    "fault web close-before-reply\n";

// Each TEST_F builds its own fixture, so every test starts with a fresh simulator, and its
// recordings and connection counts hold that test's traffic alone.
class Pagefetch : public testing::Test {
protected:
    Simulator sim{{}, SCENARIO};

    // A failed ASSERT here makes gtest skip the test body, so a simulator that did not come up is
    // reported once with its own errors.
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }

    RunResult run(const std::vector<std::string> &args, const RunOptions &options = {}) {
        return runProgram(binPath("pagefetch"), args, options);
    }
};

TEST_F(Pagefetch, GetPrintsStatusHeaderAndPageWordByWord) {
    RunResult r = run({"127.0.0.2", "/hello"});
    // The page's 31 bytes count the tags and the final newline. Tags separate words just as blanks
    // do, which puts the full stop after </b> on a line of its own.
    EXPECT_EQ("HTTP/1.0\n200\nOK\nContent-Type:\ntext/html\nContent-Length:\n31\n"
              "Hello,\noperator\n.\n",
              r.out);
    EXPECT_EQ(0, r.exitStatus);
    sim.stop();
    // The whole request is this one line of 21 bytes: no header and no blank line follow it,
    // unlike the POST below.
    EXPECT_BYTES_EQ(bytes("47 45 54 20 2f 68 65 6c 6c 6f 20 48 54 54 50 2f 31 2e 30 0d 0a"),
                    recorded(sim, "127.0.0.2", "web", 1));  // "GET /hello HTTP/1.0\r\n"
}

TEST_F(Pagefetch, PostSendsTheFormAndPrintsTheAnswer) {
    RunResult r = run({"127.0.0.2", "/change_uc1", "reboot", "on", "change", "all"});
    EXPECT_EQ(0, r.exitStatus);
    // The leading newline in the search text makes "clear" match as a whole word, not as the tail
    // of a longer one.
    EXPECT_NE(std::string::npos, r.out.find("\nclear\ncounters\nno\nproblem\nCounters\ncleared.\n"))
        << r.out;
    EXPECT_EQ(0u, r.out.find("HTTP/1.0\n200\nOK\n")) << r.out;
    sim.stop();
    // The length counts the joined form: 9 for reboot=on, 1 for the ampersand, 10 for change=all,
    // 20 in all.
    EXPECT_EQ("POST /change_uc1 HTTP/1.0\r\ncontent-length: 20\r\n\r\nreboot=on&change=all",
              recorded(sim, "127.0.0.2", "web", 1));
}

TEST_F(Pagefetch, RepliesWithoutHeaderOrWithoutBytes) {
    // An empty reply is no failure: nothing is printed and the status stays 0. A reply without a
    // status line is split into words like any other.
    RunResult empty = run({"127.0.0.2", "/empty"});
    EXPECT_EQ("", empty.out);
    EXPECT_EQ(0, empty.exitStatus);
    RunResult bare = run({"127.0.0.2", "/bare"});
    EXPECT_EQ("a\nline\nwithout\nheader\n", bare.out);
    EXPECT_EQ(0, bare.exitStatus);
}

TEST_F(Pagefetch, WrongWordCountsPrintTheUsageWithoutContactingTheSwitch) {
    // 22 words make 11 complete pairs, so it is their number that gets them refused, not a name
    // left without a value. The cases with 1 and 3 form words cover the odd counts.
    std::vector<std::string> words22;
    for (int i = 0; i < 22; i++)
        words22.push_back("w" + std::to_string(i));
    std::vector<std::string> args22 = {"127.0.0.2", "/x"};
    args22.insert(args22.end(), words22.begin(), words22.end());
    const std::vector<std::vector<std::string>> cases = {
        {}, {"127.0.0.2"}, {"127.0.0.2", "/x", "a"}, {"127.0.0.2", "/x", "a", "1", "b"}, args22};
    for (const auto &args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        RunResult r = run(args);
        EXPECT_EQ(USAGE, r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.2"));
}

// The largest form accepted: a=0 to j=9 are 10 pairs of 3 bytes plus 9 ampersands, hence the
// content-length of 39.
TEST_F(Pagefetch, TwentyFormWordsAreTenPairs) {
    std::vector<std::string> args = {"127.0.0.2", "/form"};
    std::string form;
    for (int i = 0; i < 10; i++) {
        args.push_back(std::string(1, (char)('a' + i)));
        args.push_back(std::to_string(i));
        // The name and value just added are the last two arguments; every pair but the first gets
        // an ampersand before it.
        form += (i ? "&" : "") + args[args.size() - 2] + "=" + args.back();
    }
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitStatus) << r.out;
    sim.stop();
    EXPECT_EQ("POST /form HTTP/1.0\r\ncontent-length: 39\r\n\r\n" + form,
              recorded(sim, "127.0.0.2", "web", 1));
}

struct FailedFetch {
    const char *name;
    std::vector<std::string> args;
    std::string out;
};

// GET and POST each appear with both kinds of failure, since either must give the same report.
// Names under .invalid are reserved and do not resolve.
TEST_F(Pagefetch, FailedFetchesPrintTheLibrarysReasonAndExitOne) {
    const FailedFetch cases[] = {
        {"Refused", {"127.0.0.4", "/"}, "connect failed\n"},
        {"RefusedPost", {"127.0.0.4", "/x", "a", "1"}, "connect failed\n"},
        {"UnknownName", {"no-such-switch.invalid", "/"},
         "can't get IP address of no-such-switch.invalid\nkx_WebClient:N\n"},
        {"UnknownNamePost", {"no-such-switch.invalid", "/x", "a", "1"},
         "can't get IP address of no-such-switch.invalid\nkx_WebClient:N\n"},
    };
    for (const FailedFetch &c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run(c.args);
        // The unknown-name cases expect kx_WebClient:N, so the output goes through the masking
        // helper before it is compared.
        EXPECT_EQ(c.out, withInsistLinesMasked(r.out));
        EXPECT_EQ(1, r.exitStatus);
    }
}

// Same result as /empty: once connected, a close without any bytes counts as an empty reply with
// status 0.
TEST_F(Pagefetch, ServerThatClosesWithoutAnsweringGivesAnEmptyReply) {
    RunResult r = run({"127.0.0.5", "/x", "a", "1"});
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0, r.exitStatus);
}

TEST_F(Pagefetch, SilentServerFailsAfterTheReadTimeOutInsteadOfHanging) {
    RunOptions options;
    options.env = {"KX_WEB_READ_TIMEOUT=1"};
    // This is the runner's own limit, well above the read time-out of 1, so timedOut staying false
    // shows that pagefetch gave up by itself.
    options.timeoutMs = 8000;
    // The inner lists name their type because a range-for cannot deduce an element type from bare
    // nested braces.
    for (std::vector<std::string> args : {std::vector<std::string>{"127.0.0.3", "/"},
                                          std::vector<std::string>{"127.0.0.3", "/x", "a", "1"}}) {
        RunResult r = run(args, options);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ("read timed out\n", r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
}

TEST_F(Pagefetch, BadTimeOutSettingIsNamedAndNothingIsSent) {
    RunOptions options;
    options.env = {"KX_WEB_CONNECT_TIMEOUT=soon"};
    RunResult r = run({"127.0.0.2", "/"}, options);
    EXPECT_EQ("KX_WEB_CONNECT_TIMEOUT must be a whole number of seconds from 1 to 86400\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.2"));
}

TEST_F(Pagefetch, ReplyOverTheLimitIsGivenUp) {
    RunOptions options;
    options.env = {"KX_WEB_MAX_REPLY=100000"};
    for (std::vector<std::string> args : {std::vector<std::string>{"127.0.0.2", "/big"},
                                          std::vector<std::string>{"127.0.0.2", "/big", "a", "1"}}) {
        RunResult r = run(args, options);
        // The message is the entire output: no part of the page is printed before the limit is
        // found to be passed.
        EXPECT_EQ("reply larger than 100000 bytes; giving up\n", r.out);
        EXPECT_EQ(1, r.exitStatus);
    }
    RunResult whole = run({"127.0.0.2", "/big"});  // the default limit takes it
    EXPECT_EQ(0, whole.exitStatus);
    EXPECT_EQ(0u, whole.out.find("HTTP/1.0\n200\nOK\n")) << whole.out.substr(0, 100);
    // 63 bytes of header words, then the page with a newline for each separator and one
    // after its cut last word.
    EXPECT_EQ(63u + 200000u + 1u, whole.out.size());
}

TEST_F(Pagefetch, BadReplyLimitIsNamedAndNothingIsSent) {
    RunOptions options;
    // A number with a suffix must be refused, not read as 64.
    options.env = {"KX_WEB_MAX_REPLY=64k"};
    RunResult r = run({"127.0.0.2", "/x", "a", "1"}, options);
    EXPECT_EQ("KX_WEB_MAX_REPLY must be a whole number of bytes from 1 to 1073741824\n", r.out);
    EXPECT_EQ(1, r.exitStatus);
    EXPECT_EQ(0, connectionsTo(sim, "127.0.0.2"));
}

}  // namespace
