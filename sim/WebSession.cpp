// Web server connections of an emulated kx switch.
#include "WebSession.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Log.h"

namespace swsim {

namespace {

// Longest request or header line taken; the web client sends URLs of up to a megabyte.
const size_t maxLine = 2 << 20;
// 16 MiB, or 16777216 bytes. takeForm waits for the whole body in the input buffer, so this also
// bounds how much a form can make it hold.
const long long maxForm = 16 << 20;

std::string lowerCase(std::string text) {
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 may have.
    for (char &c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

// At most 200 characters of a text for an event line.
std::string shortened(const std::string &text) {
    return text.size() <= 200 ? text : text.substr(0, 200) + "...";
}

}  // namespace

// The faults are handed to cutAt on construction, so byte limits are in place before any input is
// handled.
WebSession::WebSession(EventLoop &loop, int fd, std::string label, int recordFd, Switch &sw)
    : Connection(loop, fd, std::move(label), recordFd), sw_(sw) {
    for (const Fault &fault : sw_.faults(webService).all())
        cutAt(&fault);
}

// Runs steps for as long as they succeed, since one arrival may hold several lines and the form. A
// step returns false when it needs more bytes or has ended the request; state_ keeps the place for
// the next call.
void WebSession::received() {
    bool progress = true;
    while (progress && state_ != State::done) {
        switch (state_) {
        case State::requestLine: progress = takeRequestLine(); break;
        case State::header: progress = takeHeaderLine(); break;
        default: progress = takeForm(); break;
        }
    }
}

// One line ended by "\n" (a "\r" before it is dropped). False while it is incomplete; a
// line that grows too long is refused.
bool WebSession::takeLine(std::string *line) {
    const char *end = (const char *)memchr(inputData(), '\n', inputSize());
    if (end == nullptr) {
        if (inputSize() > maxLine)
            refuse("400 Bad Request");
        return false;
    }
    line->assign(inputData(), (size_t)(end - inputData()));
    // The line is copied out before its bytes are consumed, and the count is taken while a "\r" is
    // still in it: "GET / HTTP/1.0\r\n" consumes 15 + 1 bytes.
    consume(line->size() + 1);
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

bool WebSession::takeRequestLine() {
    std::string line, version, extra;
    if (!takeLine(&line))
        return false;
    std::istringstream words(line);
    words >> request_.method >> request_.path >> version;
    // Exactly three words are accepted. A line without a version, such as "GET /", fails the HTTP/
    // test, and a fourth word is refused too.
    if (request_.path.empty() || version.compare(0, 5, "HTTP/") != 0 || (words >> extra)) {
        refuse("400 Bad Request");
        return false;
    }
    // A GET is answered as soon as its request line is in; its header lines are not parsed. Only a
    // POST goes on to the header state, because its form length is needed.
    if (request_.method == "GET") {
        Log::event("%s GET %s", label().c_str(), shortened(request_.path).c_str());
        respond();
        return false;
    }
    if (request_.method != "POST") {
        refuse("501 Not Implemented");
        return false;
    }
    state_ = State::header;
    return true;
}

bool WebSession::takeHeaderLine() {
    std::string line;
    if (!takeLine(&line))
        return false;
    if (line.empty()) {
        // A negative length means no Content-Length line was accepted, so the form's end cannot be
        // known. A length of 0 is valid and gives an empty form.
        if (formLength_ < 0) {
            refuse("411 Length Required");
            return false;
        }
        state_ = State::form;
        return true;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos || lowerCase(line.substr(0, colon)) != "content-length")
        return true;
    std::string value = line.substr(colon + 1);
    char *end;
    long long length = strtoll(value.c_str(), &end, 10);
    // The digit test catches an empty value, for which strtoll gives 0 with nothing left over.
    // Trailing text such as "12x" leaves *end nonzero, and a number too large for long long comes
    // back as its maximum, which exceeds maxForm.
    if (value.find_first_of("0123456789") == std::string::npos || *end != 0 || length < 0 ||
        length > maxForm) {
        refuse("400 Bad Request");
        return false;
    }
    formLength_ = length;
    return true;
}

bool WebSession::takeForm() {
    // Nothing is consumed until the whole form has arrived, so each later call simply checks
    // again.
    if ((long long)inputSize() < formLength_)
        return false;
    request_.form.assign(inputData(), (size_t)formLength_);
    consume((size_t)formLength_);
    Log::event("%s POST %s, %lld bytes of form", label().c_str(),
               shortened(request_.path).c_str(), formLength_);
    respond();
    return false;
}

// Sets the state to done first, which ends the loop in received and makes later calls do nothing.
// Faults are tested before webReply runs, so a stalled or closed POST does not clear the counters.
// Stall wins over close-before-reply, whatever their order in the list.
void WebSession::respond() {
    state_ = State::done;
    const FaultList &faults = sw_.faults(webService);
    const Fault *fault = faults.find(FaultKind::stall);
    if (fault == nullptr)
        fault = faults.find(FaultKind::closeBeforeReply);
    if (fault != nullptr) {
        Log::event("%s fault %s", label().c_str(), fault->text().c_str());
        if (fault->kind == FaultKind::stall)
            discardInput();
        else
            halfClose();  // close-before-reply
        return;
    }
    std::shared_ptr<const std::string> reply = webReply(sw_, request_);
    // The size is logged before the send, because the move leaves reply empty.
    Log::event("%s reply %zu bytes", label().c_str(), reply->size());
    send(std::move(reply));
    halfClose();
}

// Ends the request with an error page whose body repeats the status. It does not consult the stall
// and close-before-reply faults, which respond handles.
void WebSession::refuse(const std::string &status) {
    state_ = State::done;
    Log::event("%s bad request, answered %s", label().c_str(), status.c_str());
    send(httpReply(status, "<html><body>" + status + "</body></html>\n"));
    halfClose();
}

}  // namespace swsim
