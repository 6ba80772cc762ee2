// Listener and key string of a loader service.
#include "LoaderService.h"

#include <sys/socket.h>

#include "KeyString.h"

namespace swsim {

LoaderService::LoaderService(ServiceContext &context, Switch &sw, const char *name, int port,
                             const kx_KeySetting &keySetting, LoaderSessionFactory makeSession)
    : TcpService(context, sw, name, port),
      keySetting_(keySetting),
      makeSession_(std::move(makeSession)) {}

bool LoaderService::start(std::string *error) {
    return keyString(keySetting_, &key_, error) && TcpService::start(error);
}

Connection *LoaderService::makeSession(int fd, const std::string &label, int recordFd) {
    const FaultList &faults = sw_.faults(name_);
    if (faults.find(FaultKind::closeMidImage) != nullptr) {
        // A fixed small receive buffer keeps the client's data from piling up in the
        // kernel, so a large image is still being written when the loader hangs up.
        int size = 64 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return makeSession_(SessionSetup{context_.loop, fd, label, recordFd, key_, faults, sw_});
}

}  // namespace swsim
