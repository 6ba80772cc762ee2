// The web server of one emulated kx switch.
#include "WebService.h"

#include "WebSession.h"
#include "kx_defines.h"

namespace swsim {

WebService::WebService(ServiceContext &context, Switch &sw)
    : TcpService(context, sw, webService, KX_WEB_PORT) {}

Connection *WebService::makeSession(int fd, const std::string &label, int recordFd) {
    return new WebSession(context_.loop, fd, label, recordFd, sw_);
}

}  // namespace swsim
