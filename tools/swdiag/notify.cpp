// swdiag -notify: registers this workstation as the notification receiver of the named
// switch or of every discovered switch, then prints every notification that arrives.
#include <stdio.h>

#include "kx_net.h"
#include "notification_line.h"
#include "notification_socket.h"
#include "swdiag.h"

// A mask word: hexadecimal, with or without 0x, from 0 to ffffffff. 1, or 0 after the
// complaint and the usage text (for a missing word too: word is then 0).
static int maskOf(const char *word, unsigned *mask) {
    long long value;
    if (word == 0 ||
        !numberOf(word, HEXADECIMAL, 0, NUMBER_MAX_WORD, "expected types field\n", &value))
        return 0;
    *mask = (unsigned)value;
    return 1;
}

// The first mask word, which must be there, and the second, which may.
static int masksOf(int argc, char **argv, int i, unsigned *types1, unsigned *types2) {
    *types2 = 0;
    if (!maskOf(argumentOf(argc, argv, i, "expected types field\n"), types1))
        return 0;
    return i + 2 >= argc || maskOf(argv[i + 2], types2);
}

int checkNotify(int argc, char **argv, int i) {
    unsigned types1, types2;
    if (!masksOf(argc, argv, i, &types1, &types2))
        return OPTION_FAILED;
    return argc;  // -notify listens until killed: the options after it never run
}

// Host mode: the switch already open; every-switch mode: each switch found, in order. 1,
// or 0 when a switch cannot be opened or refuses the request.
static int registerWith(const NotificationSocket &socket, unsigned types1, unsigned types2) {
    if (numSwitches == 0)
        return askForNotifications(*client, socket, types1, types2);
    for (int k = 0; k < numSwitches; k++) {
        char text[KX_ADDRESS_TEXT_SIZE];
        printf("%s\n", kx_addressText(text, switches[k]));
        if (!client->open(switches[k]) || !askForNotifications(*client, socket, types1, types2))
            return 0;
    }
    return 1;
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
    unsigned types1, types2;
    if (!masksOf(argc, argv, i, &types1, &types2))
        return OPTION_FAILED;
    if (types1 == 0)  // whatever the second word, on purpose
        printf("just disabling notify.\n");
    NotificationSocket socket;
    if (!setUpNotificationSocket(&socket) || !registerWith(socket, types1, types2))
        return fail("-notify");
    if (types1 == 0 && types2 == 0)
        return RUN_OVER;
    listen(socket.fd);
}
