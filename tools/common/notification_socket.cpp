// The notification socket and the request that points a switch at it.
#include "notification_socket.h"

#include <stdio.h>

#include "kx_net.h"

int openNotificationSocket(NotificationSocket *socket, const char **failedStep) {
    socket->fd = kx_openNotifySocket(&socket->port, failedStep);
    // Failure is descriptor 0 here, not a negative value; the library call has then named the step
    // through failedStep.
    if (socket->fd == 0)
        return 0;
    if (!kx_ownAddress(socket->ownAddress)) {
        *failedStep = 0;
        return 0;
    }
    return 1;
}

int setUpNotificationSocket(NotificationSocket *socket) {
    const char *failedStep;
    if (!openNotificationSocket(socket, &failedStep)) {
        // Null stands for the address lookup, which gets a fixed text; otherwise errno holds the
        // reason, so no call that could change it may come before perror.
        if (failedStep != 0)
            perror(failedStep);
        else
            printf("couldn't get our ip address\n");
        return 0;
    }
    printf("using udp port %d\n", socket->port);
    return 1;
}

int askForNotifications(kx_TestClient &client, const NotificationSocket &socket,
                        unsigned types1_32, unsigned types33_64) {
    // The casts keep the mask bits: 0xffffffff is passed as -1.
    return client.setNotify(socket.ownAddress, socket.port, (int)types1_32, (int)types33_64);
}
