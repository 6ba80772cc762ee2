// pagefetch (GET and POST) and swzero's form against a web server that misbehaves at each
// point of the exchange: refuses the connection, closes in the middle of the request line,
// the length header, the empty line or the form, closes before or in the middle of the
// reply, or stalls before or in the middle of it. Exact output and status; with the read
// time-out at 1 s, a stall ends in "read timed out" and a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

using namespace kxtest;

namespace {

// /hello is answered with a 64-byte head (status line, two header lines, empty line) and
// the 31-byte page <p>Hello, <b>operator</b>.</p> and a newline; /change_uc1 with the same
// head and the 10-byte page "no problem".
const std::string SWITCH = "switch 127.0.0.2\npage /hello <p>Hello, <b>operator</b>.</p>\\n\n"
                           "page /change_uc1 no problem\n";

const std::string HEAD_WORDS = "HTTP/1.0\n200\nOK\nContent-Type:\ntext/html\nContent-Length:\n";
const std::string HELLO = HEAD_WORDS + "31\nHello,\noperator\n.\n";
const std::string TIMED_OUT = "read timed out\n";

// The GET request line is 21 bytes. The POST of a=1 is a 22-byte request line, a 19-byte
// length header, the 2-byte empty line and 3 bytes of form.
const std::vector<std::string> GET = {"127.0.0.2", "/hello"};
const std::vector<std::string> POST = {"127.0.0.2", "/hello", "a", "1"};
const std::vector<std::string> SWZERO = {"127.0.0.2"};

struct Case {
    const char *name;
    const char *fault;
    const char *program;
    std::vector<std::string> args;
    std::string out;
    int status;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case cases[] = {
    {"GetRefused", "refuse", "pagefetch", GET, "connect failed\n", 1},
    {"GetClosedAtOnce", "close-after-received=0", "pagefetch", GET, "", 0},
    {"GetClosedInTheRequestLine", "close-after-received=10", "pagefetch", GET, "", 0},
    {"GetReplyEmpty", "close-after-sent=0", "pagefetch", GET, "", 0},
    {"GetReplyCutInTheStatusLine", "close-after-sent=12", "pagefetch", GET, "HTTP/1.0\n200\n", 0},
    {"GetReplyCutInATag", "close-after-sent=66", "pagefetch", GET, HEAD_WORDS + "31\n<p\n", 0},
    {"GetReplyCutInAWord", "close-after-sent=70", "pagefetch", GET, HEAD_WORDS + "31\nHel\n", 0},
    {"GetReplyWhole", "close-after-sent=95", "pagefetch", GET, HELLO, 0},
    {"GetStalledBeforeReading", "stall-after-received=0", "pagefetch", GET, TIMED_OUT, 1},
    {"GetStalledInTheReply", "stall-after-sent=12", "pagefetch", GET, TIMED_OUT, 1},

    {"PostRefused", "refuse", "pagefetch", POST, "connect failed\n", 1},
    {"PostClosedInTheRequestLine", "close-after-received=10", "pagefetch", POST, "", 0},
    {"PostClosedInTheLengthHeader", "close-after-received=30", "pagefetch", POST, "", 0},
    {"PostClosedInTheEmptyLine", "close-after-received=42", "pagefetch", POST, "", 0},
    {"PostClosedInTheForm", "close-after-received=44", "pagefetch", POST, "", 0},
    {"PostClosedBeforeReply", "close-before-reply", "pagefetch", POST, "", 0},
    {"PostReplyCut", "close-after-sent=70", "pagefetch", POST, HEAD_WORDS + "31\nHel\n", 0},
    {"PostStalled", "stall", "pagefetch", POST, TIMED_OUT, 1},
    {"PostStalledInTheForm", "stall-after-received=44", "pagefetch", POST, TIMED_OUT, 1},
    {"PostStalledInTheReply", "stall-after-sent=70", "pagefetch", POST, TIMED_OUT, 1},

    {"SwzeroRefused", "refuse", "swzero", SWZERO, "127.0.0.2\nconnect failed\nPOST failed\n", 1},
    {"SwzeroClosedInTheForm", "close-after-received=60", "swzero", SWZERO,
     "127.0.0.2\nPOST failed\n", 1},
    {"SwzeroAnswerEmpty", "close-after-sent=0", "swzero", SWZERO, "127.0.0.2\nPOST failed\n", 1},
    {"SwzeroAnswerCutAfterNo", "close-after-sent=66", "swzero", SWZERO,
     "127.0.0.2\nPOST failed\n", 1},
    {"SwzeroAnswerWhole", "close-after-sent=74", "swzero", SWZERO, "127.0.0.2\n", 0},
    {"SwzeroStalled", "stall", "swzero", SWZERO, "127.0.0.2\nread timed out\nPOST failed\n", 1},
    {"SwzeroStalledAfterNo", "stall-after-sent=66", "swzero", SWZERO,
     "127.0.0.2\nread timed out\nPOST failed\n", 1},
};

class WebFaults : public testing::TestWithParam<Case> {};

TEST_P(WebFaults, EndWithTheirMessagesAndStatus) {
    const Case &c = GetParam();
    Simulator sim({}, SWITCH + "fault web " + c.fault + "\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    RunOptions options;
    options.env = {"KX_WEB_READ_TIMEOUT=1"};
    RunResult r = runProgram(binPath(c.program), c.args, options);
    expectExited(r, c.out, c.status);
}

INSTANTIATE_TEST_SUITE_P(Exchange, WebFaults, testing::ValuesIn(cases), ByCaseName());

}  // namespace
