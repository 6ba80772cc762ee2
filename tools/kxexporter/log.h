// The exporter's own messages (start, rollcalls, registrations, stop): one line each on
// standard error, "kxexporter: ...", whole even when several threads write at once.
// Standard output carries the notification lines alone.
#ifndef KXEXPORTER_LOG_H
#define KXEXPORTER_LOG_H

#include <string>

void logLine(const std::string &text);

#endif
