// Fuzz target: the notification line of a received notification. The input is the
// 32-byte record, the sender's address (4 bytes) and the room for the line (1 byte).
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "kx_RollcallClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready = (kxfuzz::quietPrinter(), 1);
    (void)ready;
    kx_notify_message_t m;
    int sender;
    if (size < sizeof m + sizeof sender + 1)
        return 0;
    memcpy(&m, data, sizeof m);
    memcpy(&sender, data + sizeof m, sizeof sender);
    int room = 1 + data[sizeof m + sizeof sender];
    // The line lies alone in a block of its exact room, so any write past it is caught.
    char *line = (char *)malloc((size_t)room);
    if (kx_formatNotification(line, room, &m, sender) != line || strlen(line) >= (size_t)room)
        abort();
    char full[300];
    kx_formatNotification(full, sizeof full, &m, sender);
    size_t length = strlen(full);
    if (length == 0 || full[length - 1] != '\n' || strncmp(full, line, strlen(line)) != 0)
        abort();
    free(line);
    return 0;
}
