// Key strings of the switch services, as settings with built-in defaults.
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
