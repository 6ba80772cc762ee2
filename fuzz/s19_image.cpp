// Fuzz target: the microcontroller image reader (S1 records), its flash-map check and the
// firmware version text of the image, on an arbitrary file.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "kx_Mcuburn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static kx_Mcuburn *loader = (kxfuzz::quietPrinter(), new kx_Mcuburn(1));
    char version[KX_FIRMWARE_VERSION_SIZE + 1];
    memset(version, 'x', sizeof version);
    version[KX_FIRMWARE_VERSION_SIZE] = 0;
    int found = loader->getFirmwareVersion(kxfuzz::inputFile(data, size), version);
    // The text and its NUL always fit the caller's room; the guard byte stays.
    if (found && version[KX_FIRMWARE_VERSION_SIZE] != 0)
        abort();
    if (found && strchr(version, 0) - version >= KX_FIRMWARE_VERSION_SIZE &&
        version[0] != 'x')
        abort();
    return 0;
}
