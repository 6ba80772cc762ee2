// Settings taken from the environment. The key strings prove a client to each switch
// service; each has a built-in default of fixed length, and an environment variable of the
// same name may replace it with another value of exactly that length. The time-outs bound
// how long a client waits on a switch, the intervals pace how often a client asks one,
// and the size limits how much it takes from one;
// each has a default that an environment variable of the same name may replace.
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

struct kx_TimeoutSetting {
    const char *variable;  // environment variable that overrides the default
    int defaultSeconds;
    int zeroMeansNoLimit;  // 1: the value 0 is allowed and lifts the limit
};

#define KX_MAX_TIMEOUT_SECONDS 86400

extern const kx_TimeoutSetting kx_webConnectTimeout;  // connecting to a web server
extern const kx_TimeoutSetting kx_webReadTimeout;     // silence of a web server while talking
// Silence of a loader while it takes the image or sends its closing text; programming
// flash is slow.
extern const kx_TimeoutSetting kx_loaderTimeout;
// Silence of a switch's test port while connecting, taking a request or replying; 0 lifts
// the limit.
extern const kx_TimeoutSetting kx_testTimeout;

// Reads a time-out setting: 1 and the limit in *milliseconds (0 only for a setting whose
// zero lifts the limit); or 0 when the environment variable is set to anything but a whole
// number of seconds from 1 (or 0) to KX_MAX_TIMEOUT_SECONDS, which is reported through the
// line printer, naming the variable.
int kx_timeoutSetting(const kx_TimeoutSetting &setting, int *milliseconds);

// The same for a setting that always limits: the time-out in milliseconds, or 0 after the
// report.
int kx_timeoutMilliseconds(const kx_TimeoutSetting &setting);

struct kx_IntervalSetting {
    const char *variable;  // environment variable that overrides the default
    int defaultMilliseconds;
};

#define KX_MAX_INTERVAL_MILLISECONDS 86400000

// Pause between two poll passes of a relay that polls switches; 0 polls without pause.
extern const kx_IntervalSetting kx_pollInterval;

// The interval in milliseconds (0 included), or -1 when the environment variable is set to
// anything but a whole number of milliseconds from 0 to KX_MAX_INTERVAL_MILLISECONDS; that
// is reported through the line printer, naming the variable.
int kx_intervalMilliseconds(const kx_IntervalSetting &setting);

struct kx_SizeSetting {
    const char *variable;  // environment variable that overrides the default
    int defaultBytes;
    int maxBytes;          // the largest value the variable may give
};

// The largest reply a web fetch takes; a larger one is given up.
extern const kx_SizeSetting kx_webMaxReply;

// The size in bytes, or 0 when the environment variable is set to anything but a whole
// number of bytes from 1 to setting.maxBytes; that is reported through the line printer,
// naming the variable.
int kx_sizeBytes(const kx_SizeSetting &setting);

#endif
