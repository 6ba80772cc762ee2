// A switch's test port (TCP 4002): the listener, one TestPortSession per connection, the
// connection numbers of event lines and record files, and the reboot downtime, during
// which the port is not listened on. The refuse fault keeps it closed from the start.
#ifndef SWSIM_TESTPORTSERVICE_H
#define SWSIM_TESTPORTSERVICE_H

#include "Service.h"
#include "TcpListener.h"

namespace swsim {

class TestPortService : public Service {
public:
    TestPortService(ServiceContext &context, Switch &sw);
    bool start(std::string *error) override;

private:
    void accepted(int fd, const std::string &peer);
    void rebooted();
    void comeBackUp();

    ServiceContext &context_;
    Switch &sw_;
    TcpListener listener_;
    int connections_ = 0;
    EventLoop::TimerId downtime_ = 0;
};

}  // namespace swsim

#endif
