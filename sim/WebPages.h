// The replies of a kx switch's emulated web server: the built-in pages (home, status, the
// counter-clearing form and its answer, not found), the pages a scenario gives in their
// place, and generated pages of any size. A reply is the whole HTTP/1.0 answer: status
// line, header lines, empty line and body; the server closes the connection after it.
// A generated reply is made once for its size and kept, shared by every connection that
// sends it, so that a large page goes out at the speed of the connection.
#ifndef SWSIM_WEBPAGES_H
#define SWSIM_WEBPAGES_H

#include <memory>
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
std::shared_ptr<const std::string> webReply(Switch &sw, const WebRequest &request);

// A reply with the given status ("404 Not Found") and HTML body, or only its head (status
// line, header lines and the empty line) for a body of bodySize bytes.
std::string httpReply(const std::string &status, const std::string &body);
std::string httpHead(const std::string &status, size_t bodySize);

// Appends size bytes of numbered words, "w0000000 w0000001 ...", eight to a line.
void appendNumberedWords(std::string &text, size_t size);

}  // namespace swsim

#endif
