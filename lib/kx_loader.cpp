// Connection and closing text shared by the two firmware loader clients.
#include "kx_loader.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kx_Component.h"
#include "kx_defines.h"
#include "kx_net.h"
#include "kx_settings.h"

// The key is looked up first; when it is refused, the time-out setting is not consulted and *key
// is left null.
int kx_loaderSettings(const kx_KeySetting &keySetting, const char **key) {
    *key = kx_keyValue(keySetting);
    return *key != 0 ? kx_timeoutMilliseconds(kx_loaderTimeout) : 0;
}

int kx_loaderConnect(const char *hostname, int port) {
    int address;
    if (!kx_resolve(hostname, &address)) {
        kx_Component::printFormat("can't get IP address of %s", hostname);
        return 0;
    }
    const char *failedStep;
    int fd = kx_connect(address, port, &failedStep);
    if (fd == 0) {
        perror(failedStep);
        return 0;
    }
    // A switch that stops taking the image is given up like one that falls silent later.
    int silence = kx_timeoutMilliseconds(kx_loaderTimeout);
    // Without a positive time-out no limit is set, and reads and writes on the connection may
    // block for ever.
    if (silence > 0)
        kx_setSilenceLimit(fd, silence);
    return fd;
}

int kx_sendLoaderField(int fd, const void *bytes, int length, const char *failureLine) {
    // kx_writeAll returns either length or 0, so a field that went out only in part counts as
    // failed.
    if (kx_writeAll(fd, bytes, length) == length)
        return 1;
    kx_Component::printFormat("%s", failureLine);
    return 0;
}

int kx_sendLoaderInt(int fd, int value, const char *failureLine) {
    // The conversion to kx_int puts the value in the byte order the loader expects, so the field's
    // bytes can be sent as they stand.
    kx_int field = value;
    return kx_sendLoaderField(fd, &field, sizeof field, failureLine);
}

// Prints the received bytes as lines, one per NUL-terminated piece; the last piece may
// lack its NUL.
static void printPieces(const char *text, int length) {
    for (int at = 0; at < length;) {
        // For the 5 bytes "ab", NUL, "cd" the first pass prints ab and moves at to 3; the second
        // finds no NUL, prints cd and leaves at = 6, which ends the loop. Two NULs in a row print
        // an empty line.
        const char *end = (const char *)memchr(text + at, 0, (size_t)(length - at));
        int pieceLength = end != 0 ? (int)(end - (text + at)) : length - at;
        kx_Component::printFormat("%.*s", pieceLength, text + at);
        at += pieceLength + 1;
    }
}

int kx_printLoaderText(int fd, char *buffer, int timeoutMilliseconds, int answerAwaited) {
    int answered = 0;
    for (;;) {
        memset(buffer, 0, KX_LOADER_TEXT_SIZE);
        // Each pass waits afresh, so the time-out limits the silence between reads and not the
        // whole text.
        if (!kx_waitReadable(fd, timeoutMilliseconds)) {
            kx_Component::printFormat("no answer from the switch for %d s; giving up",
                                      timeoutMilliseconds / 1000);
            return 0;
        }
        ssize_t n = read(fd, buffer, KX_LOADER_TEXT_SIZE);
        if (n <= 0 && answerAwaited && !answered) {
            kx_Component::printFormat("the switch closed the connection without an answer");
            return 0;
        }
        if (n <= 0)
            return 1;
        answered = 1;
        printPieces(buffer, (int)n);
        fflush(stdout);
    }
}
