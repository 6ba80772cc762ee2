// The replies of a kx switch's emulated web server: the built-in pages (home, status, the
// counter-clearing form and its answer, not found), the pages a scenario gives in their
// place, and generated pages of any size. A reply is the whole HTTP/1.0 answer: status
// line, header lines, empty line and body; the server closes the connection after it.
#ifndef SWSIM_WEBPAGES_H
#define SWSIM_WEBPAGES_H

#include <string>

#include "Switch.h"

namespace swsim {

struct WebRequest {
    std::string method;  // "GET" or "POST"
    std::string path;
    std::string form;    // the body of a POST
};

// The reply to a request. The counter-clearing form, when right, clears the switch's
// packet counters.
std::string webReply(Switch &sw, const WebRequest &request);

// A reply with the given status ("404 Not Found") and HTML body.
std::string httpReply(const std::string &status, const std::string &body);

// size bytes of numbered words, "w0000000 w0000001 ...", eight to a line.
std::string numberedWords(size_t size);

}  // namespace swsim

#endif
