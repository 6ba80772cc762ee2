// Key strings, time-outs, intervals and size limits of the switch services, as settings
// with built-in defaults.
#include "kx_settings.h"

#include <stdlib.h>
#include <string.h>

#include "kx_Component.h"

// Answers each call from the current environment and caches nothing, so a changed variable takes
// effect at the next call. The constant tables pair a variable's name with its default and limits.
// The functions share one pattern: an unset variable yields the default unchecked, a set one is
// validated, and a refused one is reported and answered with a failure value. Numbers go through
// parseWhole, which enforces the upper bound and leaves the lower one to its caller.
const kx_KeySetting kx_testKey = {"KX_TEST_KEY", "KX test port v1: workstation diagnostics.", 41};
const kx_KeySetting kx_flashKey = {"KX_FLASH_KEY", "KX flash loader v1: images.", 27};
const kx_KeySetting kx_mcuKey = {"KX_MCU_KEY", "KX microcontroller loader v1: card 68HC908GP32", 46};

// The default's length is not checked, so a new default needs its length field changed with it. An
// override is returned as getenv's own pointer, which a later change to the environment may
// invalidate.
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

const kx_TimeoutSetting kx_webConnectTimeout = {"KX_WEB_CONNECT_TIMEOUT", 10, 0};
const kx_TimeoutSetting kx_webReadTimeout = {"KX_WEB_READ_TIMEOUT", 30, 0};
const kx_TimeoutSetting kx_loaderTimeout = {"KX_LOADER_TIMEOUT", 300, 0};
const kx_TimeoutSetting kx_testTimeout = {"KX_TEST_TIMEOUT", 60, 1};

const kx_IntervalSetting kx_pollInterval = {"KX_POLL_INTERVAL", 1000};

// Accepts only plain decimal digits, up to max, so that "10s", "-1", "1e3" or "" are
// refused rather than read as something the operator did not mean. 1, or 0.
static int parseWhole(const char *text, int max, int *value) {
    // Leading zeros count too: "0000000005" gives 5, but one more zero is refused.
    if (*text == 0 || strlen(text) > 10)
        return 0;  // ten digits never overflow a long long
    long long number = 0;
    for (const char *p = text; *p != 0; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        number = number * 10 + (*p - '0');
    }
    // Compared while still a long long, because ten digits such as 9999999999 do not fit an int.
    if (number > max)
        return 0;
    *value = (int)number;
    return 1;
}

int kx_timeoutSetting(const kx_TimeoutSetting &setting, int *milliseconds) {
    const char *value = getenv(setting.variable);
    int lowest = setting.zeroMeansNoLimit ? 0 : 1;
    int seconds = setting.defaultSeconds;
    // A value of "0" parses, then fails against a lowest of 1. The largest, 86400 seconds, becomes
    // 86400000 milliseconds, which still fits an int.
    int valid = value == 0 || (parseWhole(value, KX_MAX_TIMEOUT_SECONDS, &seconds) && seconds >= lowest);
    if (!valid) {
        kx_Component::printFormat("%s must be a whole number of seconds from %d to %d",
                                  setting.variable, lowest, KX_MAX_TIMEOUT_SECONDS);
        return 0;
    }
    *milliseconds = seconds * 1000;
    return 1;
}

int kx_timeoutMilliseconds(const kx_TimeoutSetting &setting) {
    int milliseconds;
    // For a setting whose zero lifts the limit, 0 would be ambiguous here; kx_timeoutSetting keeps
    // the two cases apart.
    return kx_timeoutSetting(setting, &milliseconds) ? milliseconds : 0;
}

int kx_intervalMilliseconds(const kx_IntervalSetting &setting) {
    const char *value = getenv(setting.variable);
    if (value == 0)
        return setting.defaultMilliseconds;
    int milliseconds;
    if (!parseWhole(value, KX_MAX_INTERVAL_MILLISECONDS, &milliseconds)) {
        kx_Component::printFormat("%s must be a whole number of milliseconds from 0 to %d",
                                  setting.variable, KX_MAX_INTERVAL_MILLISECONDS);
        return -1;
    }
    return milliseconds;
}

// The ceiling, 1073741824, has ten digits, the most parseWhole accepts.
const kx_SizeSetting kx_webMaxReply = {"KX_WEB_MAX_REPLY", 64 << 20, 1 << 30};

int kx_sizeBytes(const kx_SizeSetting &setting) {
    const char *value = getenv(setting.variable);
    if (value == 0)
        return setting.defaultBytes;
    int bytes = 0;
    if (!parseWhole(value, setting.maxBytes, &bytes) || bytes == 0) {
        kx_Component::printFormat("%s must be a whole number of bytes from 1 to %d",
                                  setting.variable, setting.maxBytes);
        return 0;
    }
    return bytes;
}
