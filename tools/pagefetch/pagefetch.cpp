// pagefetch: fetches one page from a switch's web server, or submits a form to it, and
// prints the reply word by word, one word per line.
#include <stdio.h>
#include <stdlib.h>

#include "kx_WebClient.h"
#include "print_line.h"

#define MAX_FORM_WORDS 20


static void usage() {
    printf("usage: pagefetch <switchname> <url> [post values]\n");
    exit(1);
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    // The run's objects live until exit, held in static storage so they are never leaks.
    static kx_WebClient *web = new kx_WebClient();
    int numWords = argc - 3;
    if (argc < 3 || numWords > MAX_FORM_WORDS)
        usage();
    char *words[MAX_FORM_WORDS];
    for (int i = 0; i < numWords; i++)
        words[i] = argv[3 + i];

    char *reply;
    if (numWords == 0) {
        reply = web->get(argv[1], argv[2]);
    } else {
        if (numWords % 2 != 0)
            usage();
        reply = web->post(web->getServer(argv[1]), argv[2], numWords / 2, words);
    }
    if (reply == 0) {
        delete web;
        return 1;
    }
    // Every word on a line of its own, made in place and written at once.
    int length;
    char *text = web->lines(&length);
    fwrite(text, 1, (size_t)length, stdout);
    delete web;
    return 0;
}
