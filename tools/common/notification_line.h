// The notification line, as swdiag -notify, alertfwd -v and kxexporter --notify print it
// for every notification received, and the trap names it uses.
#ifndef KX_TOOLS_NOTIFICATION_LINE_H
#define KX_TOOLS_NOTIFICATION_LINE_H

#include "kx_defines.h"

// Prints the line of notification m from the switch at sender (an IPv4 address in network
// byte order) on standard output: "127.0.0.2 invalidRouteTrap (16) low: 0 high: 0
// XbarPort 5 slot 2".
void printNotificationLine(const kx_notify_message_t &m, int sender);

// The name the notification table gives trap type, or "?" for a type it does not name.
const char *trapName(int type);

#endif
