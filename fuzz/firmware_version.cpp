// Fuzz target: the firmware version helpers of the test-port client. The input holds up to
// four texts separated by NUL bytes: a version string, a second one to compare dates
// with, a directory and a separator for the file name.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kx_TestClient.h"

static std::vector<std::string> splitTexts(const uint8_t *data, size_t size) {
    std::vector<std::string> texts(4);
    size_t at = 0;
    for (size_t i = 0; i < size && at < texts.size(); i++) {
        if (data[i] == 0)
            at++;
        else
            texts[at] += (char)data[i];
    }
    return texts;
}

// A result either is null or is the caller's buffer holding a string that fits it.
static void checkText(const char *result, const char *buffer) {
    if (result != 0 && (result != buffer || strlen(buffer) >= KX_FIRMWARE_TEXT_SIZE))
        abort();
}

static void dates(const std::string &first, const std::string &second) {
    char date1[KX_FIRMWARE_TEXT_SIZE], date2[KX_FIRMWARE_TEXT_SIZE];
    const char *a = kx_TestClient::firmwareGetDate(first.c_str(), date1);
    checkText(a, date1);
    const char *b = kx_TestClient::firmwareGetDate(second.c_str(), date2);
    checkText(b, date2);
    const char *left = a != 0 ? a : first.c_str();
    const char *right = b != 0 ? b : second.c_str();
    int forward = kx_TestClient::firmwareDateCompare(left, right);
    int backward = kx_TestClient::firmwareDateCompare(right, left);
    if (forward != -backward || forward < -1 || forward > 1 ||
        kx_TestClient::firmwareDateCompare(left, left) != 0)
        abort();
    int month, day, year, hour, minute, second_;
    if (kx_TestClient::firmwareDateParse(left, &month, &day, &year, &hour, &minute, &second_) &&
        (month < 0 || month > 12 || day == 0 || year == 0))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready = (kxfuzz::quietPrinter(), 1);
    (void)ready;
    std::vector<std::string> texts = splitTexts(data, size);
    dates(texts[0], texts[1]);
    char type[KX_FIRMWARE_TEXT_SIZE], name[KX_FIRMWARE_TEXT_SIZE];
    checkText(kx_TestClient::firmwareGetType(texts[0].c_str(), type), type);
    checkText(kx_TestClient::firmwareGetFilename(texts[0].c_str(), texts[3].c_str(),
                                                 texts[2].c_str(), name),
              name);
    return 0;
}
