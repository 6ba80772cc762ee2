// The web server of one emulated kx switch.
#include "WebService.h"

#include "Log.h"
#include "WebSession.h"
#include "kx_defines.h"

namespace swsim {

// The listener's callback holds this, so the service must stay at its address for as long as the
// listener can call it.
WebService::WebService(ServiceContext &context, Switch &sw)
    : context_(context),
      sw_(sw),
      listener_(context.loop, sw.address(), KX_WEB_PORT,
                [this](int fd, const std::string &peer) { accepted(fd, peer); }) {}

// A refuse fault returns true without opening the listener, so the caller sees a successful start
// and no error text.
bool WebService::start(std::string *error) {
    const Fault *fault = sw_.faults(webService).beforeRequest();
    if (fault != nullptr && fault->kind == FaultKind::refuse)
        return true;  // never listened on: connections are refused
    return listener_.open(error);
}

// The counter goes up before use, so the first connection is number 1, and the same number goes
// into the label and the record file. The pool takes ownership of the session.
void WebService::accepted(int fd, const std::string &peer) {
    int sequence = ++connections_;
    std::string label = sw_.name() + " " + webService + " #" + std::to_string(sequence);
    int recordFd = context_.recorder.open(sw_.name(), webService, sequence);
    Log::event("%s connected from %s", label.c_str(), peer.c_str());
    context_.pool.adopt(
        std::unique_ptr<Connection>(new WebSession(context_.loop, fd, label, recordFd, sw_)));
}

}  // namespace swsim
