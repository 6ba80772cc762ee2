// swdiag -notify: registers this workstation as the notification receiver of the named
// switch or of every discovered switch, then prints every notification that arrives.
#include <stdio.h>
#include <stdlib.h>

#include "kx_net.h"
#include "notification_line.h"
#include "swdiag.h"

// A mask word: hexadecimal, with or without 0x, from 0 to ffffffff.
static unsigned maskOf(const char *word) {
    return (unsigned)numberOf(word, HEXADECIMAL, 0, NUMBER_MAX_WORD, "expected types field\n");
}

int checkNotify(int argc, char **argv, int i) {
    maskOf(argumentOf(argc, argv, i, "expected types field\n"));
    if (i + 2 < argc)
        maskOf(argv[i + 2]);
    return argc;  // -notify listens until killed: the options after it never run
}

static void registerWith(const char *ourAddress, int port, unsigned types1, unsigned types2) {
    if (numSwitches == 0) {
        if (!client->setNotify(ourAddress, port, (int)types1, (int)types2))
            fail("-notify");
        return;
    }
    for (int k = 0; k < numSwitches; k++) {
        char text[16];
        printf("%s\n", kx_addressText(text, switches[k]));
        if (!client->open(switches[k]) ||
            !client->setNotify(ourAddress, port, (int)types1, (int)types2))
            fail("-notify");
    }
}

[[noreturn]] static void listen(int fd) {
    for (;;) {
        fflush(stdout);
        kx_notify_message_t m;
        int sender;
        if (!kx_receiveNotification(fd, &m, &sender))
            continue;
        printNotificationLine(m, sender);
    }
}

int notify(int argc, char **argv, int i) {
    unsigned types1 = maskOf(argumentOf(argc, argv, i, "expected types field\n")), types2 = 0;
    if (types1 == 0)
        printf("just disabling notify.\n");
    if (i + 2 < argc)
        types2 = maskOf(argv[i + 2]);

    int port;
    const char *failedStep;
    int fd = kx_openNotifySocket(&port, &failedStep);
    if (fd == 0) {
        perror(failedStep);
        fail("-notify");
    }
    char ourAddress[4];
    if (!kx_ownAddress(ourAddress)) {
        printf("couldn't get our ip address\n");
        fail("-notify");
    }
    printf("using udp port %d\n", port);
    registerWith(ourAddress, port, types1, types2);
    if (types1 == 0 && types2 == 0)
        exit(0);
    listen(fd);
}
