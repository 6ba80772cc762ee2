// pagefetch: fetches one page from a switch's web server, or submits a form to it, and
// prints the reply word by word, one word per line.
#include <stdio.h>

#include "kx_WebClient.h"
#include "print_line.h"

#define MAX_FORM_WORDS 20


static int usage() {
    printf("usage: pagefetch <switchname> <url> [post values]\n");
    return 1;
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    kx_WebClient web;
    int numWords = argc - 3;
    if (argc < 3 || numWords > MAX_FORM_WORDS)
        return usage();
    char *words[MAX_FORM_WORDS];
    for (int i = 0; i < numWords; i++)
        words[i] = argv[3 + i];

    char *reply;
    if (numWords == 0) {
        reply = web.get(argv[1], argv[2]);
    } else {
        if (numWords % 2 != 0)
            return usage();
        // The lookup's result goes on unchecked, on purpose: for a name that does not
        // resolve the library reports the lookup, then post's refusal of address 0.
        reply = web.post(web.getServer(argv[1]), argv[2], numWords / 2, words);
    }
    if (reply == 0)
        return 1;
    // Every word on a line of its own, made in place and written at once.
    int length;
    char *text = web.lines(&length);
    fwrite(text, 1, (size_t)length, stdout);
    return 0;
}
