// The web client at work: the exact bytes of GET and POST on the wire, the word scanner,
// the marks and the words as lines on small replies, and replies larger than the first
// buffer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "web_fixture.h"

using namespace kxtest;

namespace {

// ---- Requests on the wire ---------------------------------------------------------------

const std::string GET_STATUS =  // "GET /status.html HTTP/1.0\r\n", nothing after it
    bytes("47 45 54 20 | 2f 73 74 61 74 75 73 2e 68 74 6d 6c | 20 48 54 54 50 2f 31 2e 30 0d 0a");

const std::string POST_CHANGE =  // the counter-clearing form
    bytes("50 4f 53 54 20 | 2f 63 68 61 6e 67 65 5f 75 63 31 | 20 48 54 54 50 2f 31 2e 30 0d 0a"
          "63 6f 6e 74 65 6e 74 2d 6c 65 6e 67 74 68 3a 20 | 32 30 | 0d 0a"  // content-length: 20
          "0d 0a"
          // reboot=on&change=all
          "72 65 62 6f 6f 74 3d 6f 6e | 26 | 63 68 61 6e 67 65 3d 61 6c 6c");

const std::string POST_ONE_PAIR =  // "/x" with a=1: no "&" anywhere
    bytes("50 4f 53 54 20 2f 78 20 48 54 54 50 2f 31 2e 30 0d 0a"
          "63 6f 6e 74 65 6e 74 2d 6c 65 6e 67 74 68 3a 20 33 0d 0a"
          "0d 0a"
          "61 3d 31");

const std::string REPLY = "HTTP/1.0 200 OK\r\n\r\n<html><td>no</td> <td>problem</td></html>";

using WebRequest = WebClientTest;

TEST_F(WebRequest, GetSendsTheRequestLineAloneAndReturnsTheReplyAsWords) {
    ScriptedPeer peer(SERVER, KX_WEB_PORT);
    answerWebRequest(peer, GET_STATUS.size(), REPLY);
    peer.start();
    char *result = web.get(SERVER, "/status.html");
    peer.finish();
    EXPECT_BYTES_EQ(GET_STATUS, peer.received(0));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(result, web.getMark());  // the stream starts at the buffer's start
    EXPECT_EQ(Lines({"HTTP/1.0", "200", "OK", "no", "problem"}), words());
    EXPECT_EQ(Lines(), lines());
}

TEST_F(WebRequest, PostSendsLineLengthEmptyLineAndFormInBothForms) {
    const char *pairs[] = {"reboot", "on", "change", "all"};
    for (int argumentList = 0; argumentList < 2; argumentList++) {
        SCOPED_TRACE(argumentList ? "argument list" : "array");
        ScriptedPeer peer(SERVER, KX_WEB_PORT);
        answerWebRequest(peer, POST_CHANGE.size(), REPLY);
        peer.start();
        char *result = argumentList
            ? web.post(ipv4(SERVER), "/change_uc1", 2, "reboot", "on", "change", "all")
            : web.post(ipv4(SERVER), "/change_uc1", 2, pairs);
        peer.finish();
        EXPECT_BYTES_EQ(POST_CHANGE, peer.received(0));
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(Lines({"HTTP/1.0", "200", "OK", "no", "problem"}), words());
    }
}

TEST_F(WebRequest, FormSeparatorsStandOnlyBetweenPairs) {
    struct Case {
        std::vector<const char *> pairs;
        std::string form;
    } cases[] = {
        {{"a", "1"}, "a=1"},
        {{"a", "1", "b", "", "c", "3"}, "a=1&b=&c=3"},
        {{"x", "a b&c", "y", "%41"}, "x=a b&c&y=%41"},  // values go out unescaped
    };
    {
        ScriptedPeer peer(SERVER, KX_WEB_PORT);
        answerWebRequest(peer, POST_ONE_PAIR.size(), "");
        peer.start();
        web.post(ipv4(SERVER), "/x", 1, "a", "1");
        peer.finish();
        EXPECT_BYTES_EQ(POST_ONE_PAIR, peer.received(0));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        std::string request = "POST /x HTTP/1.0\r\ncontent-length: " +
                              std::to_string(c.form.size()) + "\r\n\r\n" + c.form;
        ScriptedPeer peer(SERVER, KX_WEB_PORT);
        answerWebRequest(peer, request.size(), "");
        peer.start();
        EXPECT_NE(nullptr, web.post(ipv4(SERVER), "/x", (int)c.pairs.size() / 2, c.pairs.data()));
        peer.finish();
        EXPECT_EQ(request, peer.received(0));
    }
}

TEST_F(WebRequest, ArgumentListTakesTenPairsAndRefusesEleven) {
    std::string form = "a=0&b=1&c=2&d=3&e=4&f=5&g=6&h=7&i=8&j=9";
    std::string request = "POST /x HTTP/1.0\r\ncontent-length: 39\r\n\r\n" + form;
    ScriptedPeer peer(SERVER, KX_WEB_PORT);  // one connection only: the refused post sends nothing
    answerWebRequest(peer, request.size(), "ok");
    peer.start();
    EXPECT_NE(nullptr, web.post(ipv4(SERVER), "/x", 10, "a", "0", "b", "1", "c", "2", "d", "3",
                                "e", "4", "f", "5", "g", "6", "h", "7", "i", "8", "j", "9"));
    EXPECT_EQ(nullptr, web.post(ipv4(SERVER), "/x", 11, "a", "0", "b", "1", "c", "2", "d", "3",
                                "e", "4", "f", "5", "g", "6", "h", "7", "i", "8", "j", "9",
                                "k", "10"));
    peer.finish();
    EXPECT_EQ(request, peer.received(0));
    ASSERT_EQ(1u, lines().size());
    EXPECT_TRUE(isInsistReport(lines()[0], "kx_WebClient")) << lines()[0];
}

// ---- Words ------------------------------------------------------------------------------

struct WordCase {
    const char *name;
    std::string reply;
    Lines words;
};

void PrintTo(const WordCase &c, std::ostream *out) { *out << c.name; }

class WordScanner : public WebClientTest, public testing::WithParamInterface<WordCase> {};

// The words as lines(), each followed by a newline.
std::string asLines(const Lines &words) {
    std::string text;
    for (const std::string &w : words)
        text += w + "\n";
    return text;
}

TEST_P(WordScanner, SplitsAtWhiteSpaceAndTags) {
    const WordCase &c = GetParam();
    char *result = fromFile(c.reply);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(c.words, words());
    EXPECT_EQ(nullptr, web.token());  // and it stays at the end
    ASSERT_EQ(result, web.setMark(nullptr));
    int length;
    char *text = web.lines(&length);
    EXPECT_EQ(asLines(c.words), std::string(text, (size_t)length));
    EXPECT_EQ(Lines(), lines());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WordScanner,
    testing::Values(
        WordCase{"Empty", "", {}},
        WordCase{"OnlyWhiteSpace", " \t\n\v\f\r ", {}},
        WordCase{"StatusAndHeader", "HTTP/1.0 200 OK\r\nServer: kx\r\n\r\nbody",
                 {"HTTP/1.0", "200", "OK", "Server:", "kx", "body"}},
        WordCase{"TagSeparatesText", "a<b>c", {"a", "c"}},
        WordCase{"TagSpansWhiteSpaceAndLessThan", "x < y and z > w", {"x", "w"}},
        WordCase{"LessThanWithoutGreaterThan", "left <right and a<b",
                 {"left", "<right", "and", "a<b"}},
        WordCase{"TagRunsToTheFirstGreaterThan", "a<b c<d>e>f", {"a", "e>f"}},
        WordCase{"CellsAroundWords", "<tr><td>no</td>\n<td>problem</td></tr>", {"no", "problem"}},
        WordCase{"HighBytesAreNotWhiteSpace", "\xa0word\x85 next", {"\xa0word\x85", "next"}},
        WordCase{"NulEndsAWordAndATagSearch", std::string("ab\0cd <e\0f> g", 13),
                 {"ab", "cd", "<e", "f>", "g"}}),
    [](const testing::TestParamInfo<WordCase> &info) { return std::string(info.param.name); });

// The scanner takes 16 bytes at a step where it can: white space, tags, unclosed "<",
// NULs, runs of separators and long words must come out the same at every position in
// and across those steps.
TEST_F(WebClientTest, WordsComeOutTheSameAtEveryPositionOfAScanStep) {
    const std::string longWord = "longwordlongwordlongword";
    for (size_t k = 0; k < 40; k++) {
        SCOPED_TRACE(k);
        std::string lead(k, 'a');
        std::string reply = lead + std::string(" b<t c>d\t<e f\0g  h\r\n", 20) + "<p><q><r>" +
                            std::string(k, ' ') + longWord + std::string(k + 1, '\0') + "<z";
        Lines expected = {"b", "d", "<e", "f", "g", "h", longWord, "<z"};
        if (k > 0)
            expected.insert(expected.begin(), lead);
        ASSERT_NE(nullptr, fromFile(reply));
        EXPECT_EQ(expected, words());
        ASSERT_NE(nullptr, fromFile(reply));
        int length;
        char *text = web.lines(&length);
        EXPECT_EQ(asLines(expected), std::string(text, (size_t)length));
    }
}

TEST_F(WebClientTest, LinesStartAtTheCursorAndUseTheReplyUp) {
    int length = -1;
    EXPECT_EQ(nullptr, web.lines(&length));  // no reply yet
    EXPECT_EQ(0, length);
    char *start = fromFile("<b>one</b> two three");
    ASSERT_NE(nullptr, start);
    EXPECT_STREQ("one", web.token());
    char *text = web.lines(&length);
    EXPECT_EQ("two\nthree\n", std::string(text, (size_t)length));
    EXPECT_EQ('\0', text[length]);
    EXPECT_EQ(nullptr, web.token());
    EXPECT_EQ(start, web.setMark(nullptr));  // even back at the start there is nothing left
    EXPECT_EQ(nullptr, web.token());
    // From a mark inside a word, as token() would hand out its tail.
    start = fromFile("alpha beta");
    ASSERT_NE(nullptr, start);
    ASSERT_NE(nullptr, web.setMark(start + 2));
    text = web.lines(&length);
    EXPECT_EQ("pha\nbeta\n", std::string(text, (size_t)length));
    // After the last word, when nothing follows it in the reply.
    ASSERT_NE(nullptr, fromFile("last"));
    EXPECT_STREQ("last", web.token());
    text = web.lines(&length);
    EXPECT_EQ(0, length);
    EXPECT_STREQ("", text);
    EXPECT_EQ(Lines(), lines());
}

using Marks = WebClientTest;

TEST_F(Marks, ReturnToASavedPlaceTheStartOrTheEnd) {
    const std::string reply = "one two three\n";
    char *start = fromFile(reply);
    ASSERT_NE(nullptr, start);
    EXPECT_STREQ("one", web.token());
    char *mark = web.getMark();
    EXPECT_STREQ("two", web.token());
    EXPECT_STREQ("three", web.token());
    EXPECT_EQ(nullptr, web.token());
    EXPECT_EQ(mark, web.setMark(mark));
    EXPECT_STREQ("two", web.token());
    EXPECT_EQ(start, web.setMark(nullptr));
    EXPECT_STREQ("one", web.token());
    char *end = start + reply.size();
    EXPECT_EQ(end, web.setMark(end));
    EXPECT_EQ(nullptr, web.token());
    EXPECT_EQ(Lines(), lines());
}

TEST_F(Marks, OutsideTheReplyAreRefusedAndLeaveTheCursor) {
    char *start = fromFile("one two");
    ASSERT_NE(nullptr, start);
    EXPECT_STREQ("one", web.token());
    for (char *outside : {start - 1, start + 8}) {
        printed.clear();
        EXPECT_EQ(nullptr, web.setMark(outside));
        ASSERT_EQ(1u, lines().size());
        EXPECT_TRUE(isInsistReport(lines()[0], "kx_WebClient")) << lines()[0];
    }
    EXPECT_STREQ("two", web.token());
}

TEST_F(Marks, NoWordsBeforeTheFirstFetch) {
    EXPECT_EQ(nullptr, web.token());
    EXPECT_EQ(nullptr, web.getMark());
}

// ---- Large replies ----------------------------------------------------------------------

// size bytes of distinct nine-byte words "w0000000 ", cut at size: a lost, doubled or
// moved byte anywhere changes the words.
std::string numberedWords(size_t size) {
    std::string text;
    text.reserve(size + 9);
    char word[16];
    for (int i = 0; text.size() < size; i++) {
        snprintf(word, sizeof word, "w%07d ", i);
        text += word;
    }
    text.resize(size);
    return text;
}

std::string joined(const Lines &words) {
    std::string text;
    for (const std::string &w : words)
        text += w + " ";
    return text;
}

TEST_F(WebClientTest, RepliesAroundAndBeyondTheFirstBufferKeepEveryByte) {
    // 999,997 bytes leave 3 free: the first size at which the buffer has to grow.
    for (size_t size : {999996u, 999997u, 999999u, 1000000u, 4200001u}) {
        SCOPED_TRACE(size);
        std::string reply = numberedWords(size);
        ASSERT_NE(nullptr, fromFile(reply));
        std::string expected = reply.back() == ' ' ? reply : reply + " ";
        EXPECT_TRUE(joined(words()) == expected);
    }
}

TEST_F(WebClientTest, LargeReplyOverTheNetworkKeepsEveryByte) {
    std::string reply = numberedWords(3000000);
    ScriptedPeer peer(SERVER, KX_WEB_PORT);
    answerWebRequest(peer, strlen("GET /big HTTP/1.0\r\n"), reply);
    peer.start();
    ASSERT_NE(nullptr, web.get(SERVER, "/big"));
    peer.finish();
    EXPECT_TRUE(joined(words()) == reply + " ");
    // The grown buffer stays, and a small reply after it is read whole.
    ASSERT_NE(nullptr, fromFile("small reply"));
    EXPECT_EQ(Lines({"small", "reply"}), words());
}

// The room for a reply is taken at once when its header gives a content-length; a header
// that says too little or too much changes nothing in what is read.
TEST_F(WebClientTest, AnnouncedSizeRightOrWrongKeepsEveryByte) {
    const std::string body = numberedWords(3000000);
    const struct {
        std::string head, words;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 3000000\r\n\r\n",
         "HTTP/1.0 200 OK Content-Length: 3000000 "},
        {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH:10\r\n\r\n", "HTTP/1.0 200 OK CONTENT-LENGTH:10 "},
        {"HTTP/1.0 200 OK\r\ncontent-length: 9000000\r\n\r\n",
         "HTTP/1.0 200 OK content-length: 9000000 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        kx_WebClient client;  // from the first buffer each time
        ScriptedPeer peer(SERVER, KX_WEB_PORT);
        answerWebRequest(peer, strlen("GET /big HTTP/1.0\r\n"), c.head + body);
        peer.start();
        ASSERT_NE(nullptr, client.get(SERVER, "/big"));
        peer.finish();
        std::string received;
        for (char *w = client.token(); w != 0; w = client.token())
            received += std::string(w) + " ";
        EXPECT_TRUE(received == c.words + body + " ");
    }
}

}  // namespace
