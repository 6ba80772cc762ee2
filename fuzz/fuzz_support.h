// What every fuzz target shares: a library printer that swallows each message (after
// touching all of it, so a message that is not a proper string is caught), and a scratch
// file that holds the current input for the readers that take a file name.
#ifndef KX_FUZZ_SUPPORT_H
#define KX_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

namespace kxfuzz {

// Installs the swallowing printer; call before constructing any library object.
void quietPrinter();

// Writes data as the whole scratch file of this process and returns its name (the same
// name every time). Aborts when the file cannot be written.
const char *inputFile(const uint8_t *data, size_t size);

// Ends the process unless it runs in the private network namespace of scripts/netns-run
// (only loopback): for the targets that send datagrams, one of them a broadcast.
void requireIsolation();

}  // namespace kxfuzz

#endif
