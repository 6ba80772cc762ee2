// A loader service of one switch (the flash loader on TCP 4001, the microcontroller loader
// on TCP 4003): its listener, its key string and one session per connection, numbered
// for event lines and record files. The refuse fault keeps it closed.
#ifndef SWSIM_LOADERSERVICE_H
#define SWSIM_LOADERSERVICE_H

#include <functional>

#include "TcpService.h"
#include "kx_settings.h"

namespace swsim {

// Makes the session of one accepted connection.
struct SessionSetup {
    EventLoop &loop;
    int fd;
    std::string label;
    int recordFd;
    std::string key;
    const FaultList &faults;  // the service's
    Switch &sw;
};
using LoaderSessionFactory = std::function<Connection *(const SessionSetup &setup)>;

class LoaderService : public TcpService {
public:
    LoaderService(ServiceContext &context, Switch &sw, const char *name, int port,
                  const kx_KeySetting &keySetting, LoaderSessionFactory makeSession);
    bool start(std::string *error) override;

private:
    Connection *makeSession(int fd, const std::string &label, int recordFd) override;

    const kx_KeySetting &keySetting_;
    LoaderSessionFactory makeSession_;
    std::string key_;
};

}  // namespace swsim

#endif
