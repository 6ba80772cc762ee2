// Listener and key string of a loader service.
#include "LoaderService.h"

#include <sys/socket.h>

#include "Log.h"

namespace swsim {

LoaderService::LoaderService(ServiceContext &context, Switch &sw, const char *name, int port,
                             const kx_KeySetting &keySetting, LoaderSessionFactory makeSession)
    : context_(context),
      sw_(sw),
      name_(name),
      keySetting_(keySetting),
      makeSession_(std::move(makeSession)),
      listener_(context.loop, sw.address(), port,
                [this](int fd, const std::string &peer) { accepted(fd, peer); }) {}

bool LoaderService::start(std::string *error) {
    const char *key = kx_keyValue(keySetting_);
    if (key == nullptr) {
        *error = std::string(keySetting_.variable) + " must be exactly " +
                 std::to_string(keySetting_.length) + " bytes long";
        return false;
    }
    key_.assign(key, (size_t)keySetting_.length);
    const Fault *fault = sw_.faults(name_).beforeRequest();
    if (fault != nullptr && fault->kind == FaultKind::refuse) {
        Log::event("%s %s not listened on: fault refuse", sw_.name().c_str(), name_);
        return true;
    }
    return listener_.open(error);
}

void LoaderService::accepted(int fd, const std::string &peer) {
    int sequence = ++connections_;
    std::string label = sw_.name() + " " + name_ + " #" + std::to_string(sequence);
    int recordFd = context_.recorder.open(sw_.name(), name_, sequence);
    Log::event("%s connected from %s", label.c_str(), peer.c_str());
    for (const Fault &fault : sw_.faults(name_).all()) {
        if (fault.kind == FaultKind::closeMidImage) {
            // A fixed small receive buffer keeps the client's data from piling up in the
            // kernel, so a large image is still being written when the loader hangs up.
            int size = 64 * 1024;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
    }
    SessionSetup setup{context_.loop, fd, label, recordFd, key_, sw_};
    context_.pool.adopt(std::unique_ptr<Connection>(makeSession_(setup)));
}

}  // namespace swsim
