// Scratch file and quiet printer of the fuzz targets.
#include "fuzz_support.h"

#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "kx_Component.h"

namespace kxfuzz {

static size_t printed;

static void swallowLine(char *line) { printed += strlen(line); }

void quietPrinter() { kx_Component::initialize(swallowLine); }

// One file per process in memory-backed storage, removed when the process ends.
static const std::string &scratchName() {
    static std::string name;
    if (name.empty()) {
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        name = std::string(dir) + "/kxfuzz-input-" + std::to_string(getpid());
        // The handler is registered after name is constructed, so at exit it runs before name is
        // destroyed. abort() skips it and leaves the file behind.
        atexit([] { unlink(name.c_str()); });
    }
    return name;
}

const char *inputFile(const uint8_t *data, size_t size) {
    const char *name = scratchName().c_str();
    // Mode "wb" truncates, so a shorter input keeps no tail of the one before.
    FILE *fp = fopen(name, "wb");
    // An empty input passes, as fwrite then returns 0, equal to size. fclose is checked because
    // buffered bytes may fail only when flushed.
    if (fp == 0 || fwrite(data, 1, size, fp) != size || fclose(fp) != 0) {
        perror(name);
        abort();
    }
    return name;
}

void requireIsolation() {
    const char *bed = getenv("KX_NETNS");
    struct if_nameindex *interfaces = if_nameindex();
    int isolated = bed != 0 && strcmp(bed, "isolated") == 0 && interfaces != 0;
    // Testing isolated first keeps a null list from being dereferenced; the array ends at index 0.
    for (struct if_nameindex *i = interfaces; isolated && i->if_index != 0; i++)
        isolated = strcmp(i->if_name, "lo") == 0;
    if (interfaces != 0)
        if_freenameindex(interfaces);
    if (!isolated) {
        fprintf(stderr, "refusing to run outside the isolated test bed; "
                        "run it through scripts/netns-run\n");
        exit(2);
    }
}

}  // namespace kxfuzz
