// Escaping and time formats.
#include "web_text.h"

#include <time.h>

#include <cstdio>

#include "kx_net.h"
#include "utf8.h"

std::string jsonString(const std::string &text) {
    std::string out = "\"";
    for (char c : validUtf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if ((unsigned char)c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string htmlEscaped(const std::string &text) {
    std::string out;
    for (char c : validUtf8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string rfc3339(std::chrono::system_clock::time_point when) {
    time_t seconds = std::chrono::system_clock::to_time_t(when);
    struct tm utc;
    // gmtime_r fills the caller's own struct, where gmtime would share one between the server's
    // threads.
    gmtime_r(&seconds, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

double epochSeconds(std::chrono::system_clock::time_point when) {
    // Counting in double keeps the fraction: 1500 ms gives 1.5.
    return std::chrono::duration<double>(when.time_since_epoch()).count();
}

std::string addressText(int address) {
    // Room for the longest dotted quad, 15 characters, and its NUL.
    char text[16];
    return kx_addressText(text, address);
}
