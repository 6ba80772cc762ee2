// Settings taken from the environment. The key strings prove a client to each switch
// service; each has a built-in default of fixed length, and an environment variable of the
// same name may replace it with another value of exactly that length. The loader time-out
// bounds how long the firmware loaders wait for a silent switch.
#ifndef KX_SETTINGS_H
#define KX_SETTINGS_H

struct kx_KeySetting {
    const char *variable;      // environment variable that overrides the default
    const char *defaultValue;  // built-in key, exactly length bytes
    int length;                // bytes sent on the wire, without a NUL
};

extern const kx_KeySetting kx_testKey;   // test port
extern const kx_KeySetting kx_flashKey;  // flash loader
extern const kx_KeySetting kx_mcuKey;    // microcontroller loader

// The key's bytes (setting.length of them), or null when the environment variable is set
// to a value of another length; that is reported through the line printer, naming the
// variable but never the value.
const char *kx_keyValue(const kx_KeySetting &setting);

// Seconds the flash and microcontroller loaders wait for the next piece of a switch's
// closing text before they give up: KX_LOADER_TIMEOUT, a whole number from 1 to
// KX_LOADER_TIMEOUT_MAX, by default KX_LOADER_TIMEOUT_DEFAULT (programming flash is slow).
#define KX_LOADER_TIMEOUT_DEFAULT 300
#define KX_LOADER_TIMEOUT_MAX 86400

// Stores the time-out in seconds and returns 1; or reports a bad value of the variable
// through the line printer and returns 0.
int kx_loaderTimeout(int *seconds);

#endif
