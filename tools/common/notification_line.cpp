// The notification line.
#include "notification_line.h"

#include <stdio.h>

#include "kx_RollcallClient.h"

void printNotificationLine(const kx_notify_message_t &m, int sender) {
    char line[200];  // the longest names and numbers fill 133 characters
    fputs(kx_formatNotification(line, sizeof line, &m, sender), stdout);
}

const char *trapName(int type) {
    return (unsigned)type - 1u < KX_NUM_TRAP_NAMES ? kx_trap_names[type - 1] : "?";
}
