// The whole simulator: the switches, their services, the one event loop they share, the
// connection pool and the record directory. setUp() binds every socket (or fails before
// anything is announced); run() prints the ready line and serves until a stop signal.
#ifndef SWSIM_SIMULATOR_H
#define SWSIM_SIMULATOR_H

#include <memory>
#include <string>
#include <vector>

#include "ConnectionPool.h"
#include "EventLoop.h"
#include "Recorder.h"
#include "Service.h"
#include "Switch.h"

namespace swsim {

// Descriptors one switch may need once all its services run (test port, rollcall,
// web server and the two loaders), and those the process keeps for itself.
const int descriptorsPerSwitch = 5;
const int descriptorsReserved = 64;

class Simulator {
public:
    Simulator();
    ~Simulator();

    bool setUp(const std::vector<SwitchConfig> &switches, const std::string &recordDirectory,
               std::string *error);
    // Serves until SIGINT or SIGTERM; then closes every connection.
    void run();

private:
    bool raiseDescriptorLimit(size_t switches, std::string *error);

    EventLoop loop_;
    Recorder recorder_;
    ConnectionPool pool_;
    std::unique_ptr<ServiceContext> context_;
    std::vector<std::unique_ptr<Switch>> switches_;
    std::vector<std::unique_ptr<Service>> services_;
};

}  // namespace swsim

#endif
