// Fuzz target: the web client's reply reader and word scanner, on an arbitrary reply read
// from a file. The scanned reply must match, byte for byte, the scanning rule applied one
// byte at a time; every word is walked; marks taken on the way must lead back to the same
// words, and setMark(0) back to the first; and the words as lines must be those words,
// each followed by a newline.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kx_WebClient.h"

static int isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A word is a non-empty string without white space that lies inside the reply.
static void checkWord(const char *word, const char *reply, size_t size) {
    if (word < reply || word >= reply + size || *word == 0)
        abort();
    for (const char *p = word; *p != 0; p++)
        if (isWhite(*p))
            abort();
}

// The reply as the scanning rule makes it, one byte at a time: white space becomes NUL,
// and so does a tag from "<" through the first ">" before the next NUL.
static std::string scannedByTheRule(const uint8_t *data, size_t size) {
    std::string text((const char *)data, size);
    text.append(2, '\0');
    for (size_t p = 0; p < size; p++) {
        if (isWhite(text[p])) {
            text[p] = 0;
        } else if (text[p] == '<') {
            size_t close = p + 1;
            while (text[close] != 0 && text[close] != '>')
                close++;
            if (text[close] == '>') {
                text.replace(p, close - p + 1, close - p + 1, '\0');
                p = close;
            }
        }
    }
    return text.substr(0, size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static kx_WebClient *client = (kxfuzz::quietPrinter(), new kx_WebClient());
    const char *file = kxfuzz::inputFile(data, size);
    char *reply = client->get(file);
    if (reply == 0 || scannedByTheRule(data, size) != std::string(reply, size))
        abort();
    std::vector<std::string> words;
    std::vector<char *> marks;  // the mark before each word
    for (;;) {
        marks.push_back(client->getMark());
        char *word = client->token();
        if (word == 0)
            break;
        checkWord(word, reply, size);
        words.push_back(word);
    }
    if (client->token() != 0)
        abort();
    // Back to every third mark, and the words from there on come again.
    for (size_t i = 0; i < words.size(); i += 3) {
        if (client->setMark(marks[i]) != marks[i])
            abort();
        for (size_t j = i; j < words.size() && j < i + 3; j++) {
            char *word = client->token();
            if (word == 0 || words[j] != word)
                abort();
        }
    }
    client->setMark(0);
    char *first = client->token();
    if ((first == 0) != words.empty() || (first != 0 && words[0] != first))
        abort();

    // The words as lines, from the second word on (from the start for a reply without
    // words), and nothing after them.
    std::string expected;
    for (size_t i = words.empty() ? 0 : 1; i < words.size(); i++)
        expected += words[i] + "\n";
    int length = -1;
    char *text = client->lines(&length);
    if (text == 0 || length < 0 || std::string(text, (size_t)length) != expected ||
        text[length] != 0 || client->token() != 0)
        abort();
    return 0;
}
