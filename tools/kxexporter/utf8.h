// Text a switch sends (its version text) may hold any bytes; every page and document the
// exporter serves is UTF-8. This makes such text fit.
#ifndef KXEXPORTER_UTF8_H
#define KXEXPORTER_UTF8_H

#include <string>

// text with every byte that does not belong to a well-formed UTF-8 sequence (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a code point above
// U+10FFFF) replaced by U+FFFD.
std::string validUtf8(const std::string &text);

#endif
