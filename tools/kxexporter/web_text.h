// Text for the exporter's answers: JSON and HTML escaping, times, addresses.
#ifndef KXEXPORTER_WEB_TEXT_H
#define KXEXPORTER_WEB_TEXT_H

#include <chrono>
#include <string>

// text as a JSON string, quotes included; made valid UTF-8 first.
std::string jsonString(const std::string &text);

// text for HTML element content and quoted attribute values; made valid UTF-8 first.
std::string htmlEscaped(const std::string &text);

// "2024-05-01T12:00:00Z": the time in UTC, to the second.
std::string rfc3339(std::chrono::system_clock::time_point when);

// Seconds since the epoch, with fractions.
double epochSeconds(std::chrono::system_clock::time_point when);

// An IPv4 address in network byte order as a dotted quad.
std::string addressText(int address);

#endif
