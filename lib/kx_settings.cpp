// Key strings of the switch services and the loader time-out, as settings with built-in
// defaults.
#include "kx_settings.h"

#include <errno.h>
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

int kx_loaderTimeout(int *seconds) {
    const char *value = getenv("KX_LOADER_TIMEOUT");
    if (value == 0) {
        *seconds = KX_LOADER_TIMEOUT_DEFAULT;
        return 1;
    }
    char *end;
    errno = 0;
    long parsed = strtol(value, &end, 10);
    int digitsOnly = value[0] >= '0' && value[0] <= '9' && *end == 0 && errno == 0;
    if (!digitsOnly || parsed < 1 || parsed > KX_LOADER_TIMEOUT_MAX) {
        kx_Component::printFormat("KX_LOADER_TIMEOUT must be a whole number of seconds from 1 to %d",
                                  KX_LOADER_TIMEOUT_MAX);
        return 0;
    }
    *seconds = (int)parsed;
    return 1;
}
