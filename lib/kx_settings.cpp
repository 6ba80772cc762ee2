// Key strings, time-outs and size limits of the switch services, as settings with built-in
// defaults.
#include "kx_settings.h"

#include <stdlib.h>
#include <string.h>

#include "kx_Component.h"

const kx_KeySetting kx_testKey = {"KX_TEST_KEY", "KX test port v1: workstation diagnostics.", 41};
const kx_KeySetting kx_flashKey = {"KX_FLASH_KEY", "KX flash loader v1: images.", 27};
const kx_KeySetting kx_mcuKey = {"KX_MCU_KEY", "KX microcontroller loader v1: card 68HC908GP32", 46};

const char *kx_keyValue(const kx_KeySetting &setting) {
    const char *value = getenv(setting.variable);
    if (value == 0)
        return setting.defaultValue;
    if ((int)strlen(value) != setting.length) {
        kx_Component::printFormat("%s must be exactly %d bytes long; nothing was sent",
                                  setting.variable, setting.length);
        return 0;
    }
    return value;
}

const kx_TimeoutSetting kx_webConnectTimeout = {"KX_WEB_CONNECT_TIMEOUT", 10};
const kx_TimeoutSetting kx_webReadTimeout = {"KX_WEB_READ_TIMEOUT", 30};
const kx_TimeoutSetting kx_loaderTimeout = {"KX_LOADER_TIMEOUT", 300};

// A whole number from 1 to max written in at most maxDigits digits, or 0 for anything else.
// Accepts only plain decimal digits, so that "10s", "-1", "1e3" or "" are refused rather
// than read as something the operator did not mean.
static long long parseWhole(const char *text, size_t maxDigits, long long max) {
    if (*text == 0 || strlen(text) > maxDigits)
        return 0;
    long long value = 0;
    for (const char *p = text; *p != 0; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + (*p - '0');
    }
    return value <= max ? value : 0;
}

int kx_timeoutMilliseconds(const kx_TimeoutSetting &setting) {
    const char *value = getenv(setting.variable);
    if (value == 0)
        return setting.defaultSeconds * 1000;
    int seconds = (int)parseWhole(value, 5, KX_MAX_TIMEOUT_SECONDS);
    if (seconds == 0) {
        kx_Component::printFormat("%s must be a whole number of seconds from 1 to %d",
                                  setting.variable, KX_MAX_TIMEOUT_SECONDS);
        return 0;
    }
    return seconds * 1000;
}

const kx_SizeSetting kx_webMaxReply = {"KX_WEB_MAX_REPLY", 64 << 20, 1 << 30};

int kx_sizeBytes(const kx_SizeSetting &setting) {
    const char *value = getenv(setting.variable);
    if (value == 0)
        return setting.defaultBytes;
    int bytes = (int)parseWhole(value, 10, setting.maxBytes);
    if (bytes == 0)
        kx_Component::printFormat("%s must be a whole number of bytes from 1 to %d",
                                  setting.variable, setting.maxBytes);
    return bytes;
}
