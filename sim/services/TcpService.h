// What every TCP service of one switch does alike: its listener on the switch's address,
// the refuse fault (the port is then never listened on), and the numbering, recording and
// event line of each accepted connection. A derived service makes the session that serves
// one connection.
#ifndef SWSIM_TCPSERVICE_H
#define SWSIM_TCPSERVICE_H

#include "Service.h"
#include "TcpListener.h"

namespace swsim {

class TcpService : public Service {
public:
    TcpService(ServiceContext &context, Switch &sw, const char *name, int port);
    bool start(std::string *error) override;

protected:
    // The session serving an accepted connection; label names it in event lines.
    virtual Connection *makeSession(int fd, const std::string &label, int recordFd) = 0;

    ServiceContext &context_;
    Switch &sw_;
    const char *name_;  // as in fault lines, event lines and record files
    TcpListener listener_;

private:
    void accepted(int fd, const std::string &peer);

    int connections_ = 0;
};

}  // namespace swsim

#endif
