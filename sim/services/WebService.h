// The web server of a kx switch (TCP 80): one WebSession per connection. The refuse fault
// keeps it closed.
#ifndef SWSIM_WEBSERVICE_H
#define SWSIM_WEBSERVICE_H

#include "TcpService.h"

namespace swsim {

class WebService : public TcpService {
public:
    WebService(ServiceContext &context, Switch &sw);

private:
    Connection *makeSession(int fd, const std::string &label, int recordFd) override;
};

}  // namespace swsim

#endif
