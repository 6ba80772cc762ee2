// One connection to a kx switch's web server (TCP 80), HTTP/1.0 as the switches speak it:
//
//   GET:  the request line alone ("GET /status.html HTTP/1.0\r\n") is the whole request;
//         it is answered at once, and header lines a client may send after it are dropped;
//   POST: the request line, header lines up to an empty line, among them a content-length
//         (any case), then that many bytes of form data.
//
// The reply is sent whole, then the sending side is shut down and whatever still arrives
// is dropped until the client closes. A request the server cannot read gets a 400, 411 or
// 501 reply. The web faults (refuse, stall, close-before-reply) bend these steps.
#ifndef SWSIM_WEBSESSION_H
#define SWSIM_WEBSESSION_H

#include <string>

#include "Connection.h"
#include "Switch.h"
#include "WebPages.h"

namespace swsim {

class WebSession : public Connection {
public:
    WebSession(EventLoop &loop, int fd, std::string label, int recordFd, Switch &sw);

protected:
    void received() override;

private:
    enum class State { requestLine, header, form, done };

    bool takeLine(std::string *line);
    bool takeRequestLine();
    bool takeHeaderLine();
    bool takeForm();
    void respond();
    void refuse(const std::string &status);

    Switch &sw_;
    State state_ = State::requestLine;
    WebRequest request_;
    long long formLength_ = -1;  // the content-length of a POST; -1 until given
};

}  // namespace swsim

#endif
