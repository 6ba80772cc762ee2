// Fuzz target: the flash image reader (S3 records) on an arbitrary file, then the search
// for the release text in the image it returns and in the raw bytes.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "kx_Flashburn.h"

static void findRelease(kx_Flashburn &loader, const uint8_t *bytes, size_t size) {
    if (size == 0)
        return;
    char *copy = (char *)malloc(size);
    memcpy(copy, bytes, size);
    char release[201];
    if (loader.getVersionString(copy, (int)size, release) && strncmp(release, "release", 7) != 0)
        abort();
    free(copy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready = (kxfuzz::quietPrinter(), 1);
    (void)ready;
    kx_Flashburn loader(0);
    char *image = 0;
    unsigned start = 0;
    int imageSize = loader.getImage(kxfuzz::inputFile(data, size), &image, &start);
    if (imageSize < 0 || (imageSize > 0) != (image != 0))
        abort();
    if (imageSize > 0) {
        findRelease(loader, (const uint8_t *)image, (size_t)imageSize);
        free(image);
    }
    findRelease(loader, data, size);
    return 0;
}
