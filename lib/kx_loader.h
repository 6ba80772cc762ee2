// What the flash loader and the microcontroller loader clients do alike: check the key and
// time-out settings of an exchange, connect to a loader service of a switch, and print the
// text a loader sends back after the image, NUL-separated strings, until the switch closes
// the connection.
#ifndef KX_LOADER_H
#define KX_LOADER_H

#include "kx_settings.h"

// Room for one read of a loader's closing text.
#define KX_LOADER_TEXT_SIZE 10000

// The settings of one exchange, checked before anything is sent: stores the key of
// keySetting (keySetting.length bytes) and returns the loader time-out in milliseconds; 0
// when either setting is refused, after the setting has reported why.
int kx_loaderSettings(const kx_KeySetting &keySetting, const char **key);

// Connects to port of the switch named by hostname (a host name or a dotted quad).
// Returns the descriptor, or 0 after reporting "can't get IP address of %s" through the
// line printer, or the system's error text for the failed "socket" or "connect" call on
// standard error. Every write and read on the connection is bounded by the loader
// time-out: one that moves no byte for that long fails.
int kx_loaderConnect(const char *hostname, int port);

// Writes one field of an exchange, with a single write call unless the connection's
// silence limit (the loader time-out) cuts it short while bytes still move. 1 when it all
// went; otherwise (the connection refused it, or the switch took nothing for the whole
// limit) reports failureLine through the line printer and returns 0. sendLoaderInt writes
// a 32-bit big-endian integer.
int kx_sendLoaderField(int fd, const void *bytes, int length, const char *failureLine);
int kx_sendLoaderInt(int fd, int value, const char *failureLine);

// Reads the switch's closing text into buffer (KX_LOADER_TEXT_SIZE bytes), one read at a
// time, and prints every NUL-separated piece of each read as one line; a piece cut by the
// end of a read is printed as far as it came. Standard output is flushed after each read.
// Returns 1 when the switch closed the connection (or a read failed), 0 after reporting
// that nothing arrived for timeoutMilliseconds. With answerAwaited set (the whole image
// went), a switch that closes without sending a byte has not taken the image: that is
// reported ("the switch closed the connection without an answer") and gives 0 too.
int kx_printLoaderText(int fd, char *buffer, int timeoutMilliseconds, int answerAwaited);

#endif
