// A switch's test port (TCP 4002): one TestPortSession per connection, and the reboot
// downtime, during which the port is not listened on. The refuse fault keeps it closed
// from the start.
#ifndef SWSIM_TESTPORTSERVICE_H
#define SWSIM_TESTPORTSERVICE_H

#include "TcpService.h"

namespace swsim {

class TestPortService : public TcpService {
public:
    TestPortService(ServiceContext &context, Switch &sw);

private:
    Connection *makeSession(int fd, const std::string &label, int recordFd) override;
    void rebooted();
    void comeBackUp();

    EventLoop::TimerId downtime_ = 0;
};

}  // namespace swsim

#endif
