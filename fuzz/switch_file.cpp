// Fuzz target: the switch address file reader on an arbitrary file. Whatever it reads must
// survive a write and a second read unchanged.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kx_SwitchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready = (kxfuzz::quietPrinter(), 1);
    (void)ready;
    const char *input = kxfuzz::inputFile(data, size);
    kx_SwitchFile file;
    int *addresses = 0;
    int count = file.fromFile(input, &addresses);
    if (count < 0 || (count > 0 && addresses == 0))
        abort();
    if (count == 0)
        return 0;
    std::vector<int> first(addresses, addresses + count);
    std::string copy = std::string(input) + ".copy";
    if (!file.toFile(copy.c_str(), count, first.data()))
        abort();
    kx_SwitchFile again;
    int *reread = 0;
    if (again.fromFile(copy.c_str(), &reread) != count ||
        memcmp(reread, first.data(), first.size() * sizeof(int)) != 0)
        abort();
    unlink(copy.c_str());
    return 0;
}
