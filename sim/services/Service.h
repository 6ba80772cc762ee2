// A network service of one emulated switch (the test port, rollcall; the web server and
// the loaders plug in the same way). A service binds its sockets in start() and then
// lives on the event loop until the simulator stops. What every service needs from the
// simulator comes in a ServiceContext.
#ifndef SWSIM_SERVICE_H
#define SWSIM_SERVICE_H

#include <memory>
#include <string>
#include <vector>

#include "ConnectionPool.h"
#include "EventLoop.h"
#include "Recorder.h"
#include "Switch.h"

namespace swsim {

class RollcallHub;

struct ServiceContext {
    EventLoop &loop;
    ConnectionPool &pool;
    const Recorder &recorder;
    std::string testKey;  // the test port's key string
    RollcallHub *rollcall = nullptr;  // where kx switches take broadcast rollcall queries
};

class Service {
public:
    virtual ~Service() = default;
    // Binds the service's sockets; false with a message otherwise.
    virtual bool start(std::string *error) = 0;
};

// Every service of one switch, not yet started.
std::vector<std::unique_ptr<Service>> makeServices(ServiceContext &context, Switch &sw);

}  // namespace swsim

#endif
