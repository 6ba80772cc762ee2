// Key strings of the emulated services.
#include "KeyString.h"

namespace swsim {

// Copies the value by the setting's length, not up to a NUL; a null from kx_keyValue() becomes the
// length message and leaves *key untouched.
bool keyString(const kx_KeySetting &setting, std::string *key, std::string *error) {
    const char *value = kx_keyValue(setting);
    if (value == nullptr) {
        *error = std::string(setting.variable) + " must be exactly " +
                 std::to_string(setting.length) + " bytes long";
        return false;
    }
    key->assign(value, (size_t)setting.length);
    return true;
}

}  // namespace swsim
