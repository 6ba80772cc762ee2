// The status page at /: the switches of the latest rollcall in a table with the result of
// each one's latest probe (up, uptime, version, the port with the most bad packets), links
// to the other endpoints and a form that probes a target. Plain HTML that refreshes itself
// every 30 seconds; no script.
#ifndef KXEXPORTER_STATUS_PAGE_H
#define KXEXPORTER_STATUS_PAGE_H

#include <string>

#include "switch_book.h"

extern const char *const statusPageContentType;

std::string statusPage(const BookSnapshot &book, WallClock::time_point now);

#endif
