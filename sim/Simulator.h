// The whole simulator: the switches, their services, the one event loop they share, the
// connection pool and the record directory, the rollcall hub, the notifications and the
// commands on running switches. setUp() binds every socket (or fails before anything is
// announced); openControl() adds the control channel; run() starts the scenarios'
// scheduled commands, prints the ready line and serves until a stop signal.
#ifndef SWSIM_SIMULATOR_H
#define SWSIM_SIMULATOR_H

#include <memory>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "ConnectionPool.h"
#include "ControlChannel.h"
#include "EventLoop.h"
#include "Notifier.h"
#include "Recorder.h"
#include "RollcallHub.h"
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
    // Listens for commands on a Unix-domain socket at path (see ControlChannel.h).
    bool openControl(const std::string &path, std::string *error);
    // Serves until SIGINT or SIGTERM; then closes every connection.
    void run();

private:
    bool raiseDescriptorLimit(size_t switches, std::string *error);
    void scheduleScripts();

    EventLoop loop_;
    Recorder recorder_;
    ConnectionPool pool_;
    RollcallHub rollcall_;
    Notifier notifier_;
    CommandRunner commands_;
    std::unique_ptr<ControlChannel> control_;
    std::unique_ptr<ServiceContext> context_;
    std::vector<std::unique_ptr<Switch>> switches_;
    std::vector<std::unique_ptr<Service>> services_;
};

}  // namespace swsim

#endif
