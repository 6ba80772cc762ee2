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
    for (const Fault &fault : sw_.faults(name_).all()) {
        if (fault.kind == FaultKind::closeMidImage) {
            // A fixed small receive buffer keeps the client's data from piling up in the
            // kernel, so a large image is still being written when the loader hangs up.
            int size = 64 * 1024;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
    }
    SessionSetup setup{context_.loop, fd, label, recordFd, key_, sw_};
    return makeSession_(setup);
}

}  // namespace swsim
