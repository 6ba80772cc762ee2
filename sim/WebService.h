// The web server of a kx switch (TCP 80): the listener, one WebSession per connection and
// the connection numbers of event lines and record files. The refuse fault keeps it closed.
#ifndef SWSIM_WEBSERVICE_H
#define SWSIM_WEBSERVICE_H

#include "Service.h"
#include "TcpListener.h"

namespace swsim {

class WebService : public Service {
public:
    WebService(ServiceContext &context, Switch &sw);
    bool start(std::string *error) override;

private:
    void accepted(int fd, const std::string &peer);

    ServiceContext &context_;
    Switch &sw_;
    TcpListener listener_;
    int connections_ = 0;
};

}  // namespace swsim

#endif
