// The notification line: sender, trap name and type, the two values, part name, index
// and slot, with "?" for a type or part type outside the name tables.
#include <gtest/gtest.h>

#include <cstring>

#include "kx_RollcallClient.h"
#include "scripted_peer.h"

using namespace kxtest;

TEST(NotificationLine, NamesTheTrapAndThePartOrPrintsAQuestionMark) {
    const struct {
        int type, partType;
        const char *line;
    } cases[] = {
        {16, 11, "10.1.2.3 invalidRouteTrap (16) low: -7 high: 9 XbarPort 5 slot 2\n"},
        {1, 1, "10.1.2.3 ucResetTrap (1) low: -7 high: 9 TableLength 5 slot 2\n"},
        {33, 24, "10.1.2.3 noCableTrap (33) low: -7 high: 9 XPort 5 slot 2\n"},
        {32, 23, "10.1.2.3 portDownForLanPortCount (32) low: -7 high: 9 GEPort 5 slot 2\n"},
        {0, 0, "10.1.2.3 ? (0) low: -7 high: 9 ? 5 slot 2\n"},
        {34, 25, "10.1.2.3 ? (34) low: -7 high: 9 ? 5 slot 2\n"},
        {-1, -1, "10.1.2.3 ? (-1) low: -7 high: 9 ? 5 slot 2\n"},
    };
    for (const auto &c : cases) {
        kx_notify_message_t m;
        memset(&m, 0xee, sizeof m);  // the Ethernet address and padding are not printed
        m.type = c.type;
        m.slot = 2;
        m.low = -7;
        m.high = 9;
        m.index = 5;
        m.partType = c.partType;
        char line[200];
        EXPECT_STREQ(c.line, kx_formatNotification(line, sizeof line, &m, ipv4("10.1.2.3")));
    }
}
