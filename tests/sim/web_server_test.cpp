// swsim's web server (kx switches, TCP 80) on the wire: when a request is complete (GET:
// the request line alone; POST: header, empty line and content-length bytes), the exact
// replies, the counter-clearing form, requests it cannot read, its faults, and the
// scenario lines that set its pages.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "Scenario.h"
#include "raw_exchange.h"
#include "scenario_text.h"
#include "simulator.h"

using kxtest::RawConnection;
using kxtest::Simulator;

namespace {

// Everything until the server ends its side; "<timeout>" appended when it has not
// within limitMs.
std::string replyUntilEnd(RawConnection &peer, int limitMs = 5000) {
    // Set by readUntilQuiet(). It separates a server that closed without a byte, which gives "",
    // from one that is still holding the connection, which gives "<timeout>".
    bool ended;
    std::string reply = peer.readUntilQuiet(limitMs, &ended);
    return ended ? reply : reply + "<timeout>";
}

// One connection per request, because the server ends its side after a reply and the end is what
// marks the reply as whole.
std::string exchange(const char *address, const std::string &request) {
    RawConnection peer(address, 80);
    EXPECT_TRUE(peer.connected());
    peer.send(request);
    return replyUntilEnd(peer);
}

// Content-Length counts the body alone: 5 for "hello". Tests compare the complete reply with this
// text, so the order of the header lines matters too.
std::string htmlReply(const std::string &status, const std::string &body) {
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

const char *SCENARIO =
    "switch 127.0.0.2 kx\n"
    "ports 2\n"
    "good 0-1 5\n"
    "bad 0-1 6\n"
    "page /hello hello\n"
    "reply /raw just these bytes\n"
    "page-size /big 100000\n"
    "switch 127.0.0.3 kx\n"
    "fault web stall\n"
    "switch 127.0.0.4 kx\n"
    "fault web close-before-reply\n"
    "switch 127.0.0.5 kx\n"
    "fault web refuse\n"
    "switch 127.0.0.6 jw\n"
    "switch 127.0.0.7 kx\n"
    "page-size /big 100000\n"
    "fault web close-after-sent=50\n";

class WebServer : public testing::Test {
protected:
    // A member of the fixture, and googletest builds a new fixture for each test. Counters cleared
    // in one test are therefore back in the next, and the numbers of the record files start again.
    Simulator sim{{}, SCENARIO};
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.errors(); }
};

TEST_F(WebServer, GetIsAnsweredAfterTheRequestLineAlone) {
    // No empty line follows the request line, yet the answer comes at once.
    EXPECT_EQ(htmlReply("200 OK", "hello"), exchange("127.0.0.2", "GET /hello HTTP/1.0\r\n"));
    // A "reply" page goes out as its bare bytes, without status line or header.
    EXPECT_EQ("just these bytes", exchange("127.0.0.2", "GET /raw HTTP/1.0\r\n"));
}

TEST_F(WebServer, HeaderLinesAfterAGetAreDroppedAndTheEndIsClean) {
    const std::string request = "GET /hello HTTP/1.1\r\nHost: 127.0.0.2\r\nAccept: */*\r\n\r\n";
    EXPECT_EQ(htmlReply("200 OK", "hello"), exchange("127.0.0.2", request));
    // Stopping the simulator first makes sure that the record file is complete when it is read.
    sim.stop();
    // The record has to hold the header lines as well. On Linux, closing a TCP socket with unread
    // input sends a reset, which can cost the client the end of its reply; reading the lines
    // before the close avoids that.
    EXPECT_EQ(request, kxtest::readFile(sim.recordDir() + "/127.0.0.2-web-1.bin"));
}

TEST_F(WebServer, PostWaitsForTheWholeFormThenClearsCountersWhenItIsRight) {
    RawConnection peer("127.0.0.2", 80);
    ASSERT_TRUE(peer.connected());
    // The odd capitals check that header names are matched without regard to case. Of the 20 bytes
    // announced, "reboot=on&" supplies 10 and "change=all" the other 10.
    peer.send("POST /change_uc1 HTTP/1.0\r\nContent-LENGTH: 20\r\n\r\nreboot=on&");
    EXPECT_EQ("<timeout>", replyUntilEnd(peer, 200));  // half the form: no answer yet
    peer.send("change=all");
    std::string answer = replyUntilEnd(peer);
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << answer;
    EXPECT_NE(std::string::npos, answer.find("<td>no</td><td>problem</td>")) << answer;
    // A second connection reads the counters back; they stood at 5 and 6 before the form.
    std::string status = exchange("127.0.0.2", "GET /status.html HTTP/1.0\r\n");
    EXPECT_NE(std::string::npos, status.find("port 0 good 0 bad 0\nport 1 good 0 bad 0\n"))
        << status;
}

TEST_F(WebServer, WrongFormIsRefusedAndLeavesTheCounters) {
    // In turn: a field missing, a wrong value for reboot, and a value for change that is cut
    // short.
    for (const char *form : {"reboot=on", "change=all&reboot=off", "reboot=on&change=al"}) {
        SCOPED_TRACE(form);
        std::string answer = exchange("127.0.0.2", "POST /change_uc1 HTTP/1.0\r\ncontent-length: " +
                                                       std::to_string(strlen(form)) + "\r\n\r\n" +
                                                       form);
        EXPECT_NE(std::string::npos, answer.find("Form refused")) << answer;
        // "problem" belongs to the page that confirms a clearing, as the test above shows.
        EXPECT_EQ(std::string::npos, answer.find("problem")) << answer;
    }
    std::string status = exchange("127.0.0.2", "GET /status.html HTTP/1.0\r\n");
    EXPECT_NE(std::string::npos, status.find("port 0 good 5 bad 6\n")) << status;
}

TEST_F(WebServer, RequestsItCannotReadGetAnErrorStatus) {
    const struct {
        const char *request;
        const char *status;
    } cases[] = {
        {"BREW /pot HTTP/1.0\r\n", "501 Not Implemented"},
        {"POST /x HTTP/1.0\r\n\r\n", "411 Length Required"},
        {"POST /x HTTP/1.0\r\ncontent-length: ten\r\n\r\n", "400 Bad Request"},
        {"nonsense\r\n", "400 Bad Request"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        std::string reply = exchange("127.0.0.2", c.request);
        // Position 0 means that the reply starts with this status line; the rest is left open.
        EXPECT_EQ(0u, reply.find(std::string("HTTP/1.0 ") + c.status + "\r\n")) << reply;
    }
    // A readable request for an unknown path is kept apart from the unreadable ones and gets 404.
    std::string missing = exchange("127.0.0.2", "GET /nowhere HTTP/1.0\r\n");
    EXPECT_EQ(0u, missing.find("HTTP/1.0 404 Not Found\r\n")) << missing;
}

TEST_F(WebServer, GeneratedPageHasTheGivenSizeInNumberedWords) {
    std::string reply = exchange("127.0.0.2", "GET /big HTTP/1.0\r\n");
    std::string head =
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n";
    // Must hold before the substr() calls below, which count from the start and from the end.
    ASSERT_EQ(head.size() + 100000, reply.size());
    // A word is "w", seven digits and a separator, 9 bytes in all. Eight words make a line of 72
    // bytes, and the ninth word brings the total to the 81 compared here.
    EXPECT_EQ(head + "w0000000 w0000001 w0000002 w0000003 w0000004 w0000005 w0000006 w0000007\n"
                     "w0000008 ",
              reply.substr(0, head.size() + 81));
    // 11111 words fill 99999 of the 100000 bytes, so the last byte is the "w" of word 11111.
    EXPECT_EQ("w0011109 w0011110 w", reply.substr(reply.size() - 19));  // cut in a word
}

// A large page is sent from one block that every connection shares: a connection cut
// short takes nothing from the others, before or after it.
TEST_F(WebServer, GeneratedPageIsTheSameForEveryConnection) {
    std::string whole = exchange("127.0.0.2", "GET /big HTTP/1.0\r\n");
    // 68 bytes of header and 100000 of page.
    ASSERT_EQ(100068u, whole.size());
    EXPECT_EQ(whole.substr(0, 50), exchange("127.0.0.7", "GET /big HTTP/1.0\r\n"));
    // Comparing inside EXPECT_TRUE keeps both long replies out of the output when they differ.
    EXPECT_TRUE(whole == exchange("127.0.0.2", "GET /big HTTP/1.0\r\n"));
}

TEST_F(WebServer, FaultsAndJwSwitchesWithoutWebServer) {
    RawConnection stalled("127.0.0.3", 80);
    ASSERT_TRUE(stalled.connected());
    stalled.send("GET / HTTP/1.0\r\n");
    EXPECT_EQ("<timeout>", replyUntilEnd(stalled, 300));
    // The connection is accepted and then ended without a byte, unlike the two below, which cannot
    // be opened at all.
    EXPECT_EQ("", exchange("127.0.0.4", "GET / HTTP/1.0\r\n"));
    EXPECT_FALSE(RawConnection("127.0.0.5", 80).connected());
    EXPECT_FALSE(RawConnection("127.0.0.6", 80).connected());
}

// ---- Scenario lines ---------------------------------------------------------------------

TEST(WebScenario, PagesAndTheirMistakes) {
    std::vector<swsim::SwitchConfig> switches;
    std::string error;
    // The doubled backslash reaches the parser as \n and becomes a line break in the page. "reply
    // /b" has no text, which is allowed and gives an empty page.
    ASSERT_TRUE(swsim::parseScenario("switch 127.0.0.2\npage /a <p>x y</p>\\n\nreply /b\n"
                                     "page-size /c 42\nfault web stall\n",
                                     "s", &switches, &error))
        << error;
    const auto &pages = switches[0].pages;
    ASSERT_EQ(3u, pages.size());
    EXPECT_EQ(swsim::WebPage::html, pages.at("/a").kind);
    EXPECT_EQ("<p>x y</p>\n", pages.at("/a").text);
    EXPECT_EQ(swsim::WebPage::raw, pages.at("/b").kind);
    EXPECT_EQ("", pages.at("/b").text);
    EXPECT_EQ(swsim::WebPage::generated, pages.at("/c").kind);
    // A generated page keeps its size; the words are made from that.
    EXPECT_EQ(42u, pages.at("/c").size);

    const struct {
        const char *text;
        const char *error;
    } mistakes[] = {
        {"switch 127.0.0.2 jw\npage /a x\n", "s:2: 'page' applies to kx switches only"},
        {"switch 127.0.0.2\npage a x\n", "s:2: bad page path 'a': expected one starting with /"},
        {"switch 127.0.0.2\npage-size /a -1\n",
         "s:2: bad page size '-1': expected a number from 0 to 1073741824"},
        {"switch 127.0.0.2\nfault web stall 2\n",
         "s:2: a request code applies to test-port faults only"},
        {"switch 127.0.0.2\nfault web extra-bytes\n",
         "s:2: unknown fault extra-bytes (refuse, close-before-reply, stall, "
         "close-after-received[=N], stall-after-received[=N], close-after-sent[=N], "
         "stall-after-sent[=N])"},
        {"switch 127.0.0.2 jw\nfault web stall\n", "s:2: jw switches have no web server"},
    };
    // The mistake stands on the second line each time, after a valid switch line.
    for (const auto &m : mistakes) {
        SCOPED_TRACE(m.text);
        EXPECT_EQ(m.error, errorOf(m.text));
    }
}

}  // namespace
