// The key strings the emulated services expect: the same settings the clients read, so a
// key replaced through the environment applies to both sides.
#ifndef SWSIM_KEYSTRING_H
#define SWSIM_KEYSTRING_H

#include <string>

#include "kx_settings.h"

namespace swsim {

// The key of the setting; false with a message ("KX_TEST_KEY must be exactly 41 bytes
// long") when the environment gives one of another length.
bool keyString(const kx_KeySetting &setting, std::string *key, std::string *error);

}  // namespace swsim

#endif
