// Fuzz target: the web client's reply reader and word scanner, on an arbitrary reply read
// from a file. Every word is walked; marks taken on the way must lead back to the same
// words, and setMark(0) back to the first.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static kx_WebClient *client = (kxfuzz::quietPrinter(), new kx_WebClient());
    char *reply = client->get(kxfuzz::inputFile(data, size));
    if (reply == 0)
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
    return 0;
}
