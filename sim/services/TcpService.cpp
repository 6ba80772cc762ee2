// The listener and connection bookkeeping shared by the TCP services of a switch.
#include "TcpService.h"

#include "Log.h"

namespace swsim {

TcpService::TcpService(ServiceContext &context, Switch &sw, const char *name, int port)
    : context_(context),
      sw_(sw),
      name_(name),
      listener_(context.loop, sw.address(), port,
                [this](int fd, const std::string &peer) { accepted(fd, peer); }) {}

bool TcpService::start(std::string *error) {
    const Fault *fault = sw_.faults(name_).beforeRequest();
    if (fault != nullptr && fault->kind == FaultKind::refuse)
        return true;  // never listened on: connections are refused
    return listener_.open(error);
}

void TcpService::accepted(int fd, const std::string &peer) {
    int sequence = ++connections_;
    std::string label = sw_.name() + " " + name_ + " #" + std::to_string(sequence);
    int recordFd = context_.recorder.open(sw_.name(), name_, sequence);
    Log::event("%s connected from %s", label.c_str(), peer.c_str());
    context_.pool.adopt(std::unique_ptr<Connection>(makeSession(fd, label, recordFd)));
}

}  // namespace swsim
