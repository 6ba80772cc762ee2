// swdiag -notify: registers this workstation as the notification receiver of the named
// switch or of every discovered switch, then prints every notification that arrives.
#include <stdio.h>
#include <stdlib.h>

#include "kx_net.h"
#include "notification_line.h"
#include "swdiag.h"

// Reads a mask word written in hexadecimal, with or without 0x; 1, or 0 if no number.
static int readMask(const char *text, unsigned *mask) {
    return sscanf(text, "%x", mask) == 1;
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
    unsigned types1 = 0, types2 = 0;
    if (!readMask(argumentOf(argc, argv, i, "expected types field\n"), &types1) || types1 == 0) {
        printf("just disabling notify.\n");
        types1 = 0;
    }
    if (i + 2 < argc)
        readMask(argv[i + 2], &types2);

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
