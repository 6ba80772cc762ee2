// Set-up and run of the simulator.
#include "Simulator.h"

#include <signal.h>
#include <sys/resource.h>

#include "KeyString.h"
#include "Log.h"

namespace swsim {

// Builds the switches and their services around one event loop and runs them until a stop signal.
// setUp() comes first, openControl() can then add the command socket, and run() sets the timers of
// scheduled commands before it enters the loop. Sessions call back into services, so the
// destructor finishes the connections while the services still exist.
Simulator::Simulator()
    : pool_(loop_), rollcall_(loop_), notifier_(loop_), commands_(notifier_) {}

Simulator::~Simulator() {
    pool_.finishAll();  // connections go before the services they call back
}

bool Simulator::raiseDescriptorLimit(size_t switches, std::string *error) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) < 0) {
        *error = "cannot read the descriptor limit";
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // The need is measured against the hard limit, to which the soft one was just asked to rise.
    // 100 switches take 100 * 5 + 64 = 564 descriptors.
    rlim_t needed = (rlim_t)(switches * descriptorsPerSwitch + descriptorsReserved);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
        *error = std::to_string(switches) + " switches need about " + std::to_string(needed) +
                 " file descriptors, but the limit is " + std::to_string(limit.rlim_max) +
                 "; raise it (ulimit -Hn) or emulate fewer switches";
        return false;
    }
    return true;
}

bool Simulator::setUp(const std::vector<SwitchConfig> &switches, const std::string &recordDirectory,
                      std::string *error) {
    std::string testKey;
    if (!keyString(kx_testKey, &testKey, error))
        return false;
    // By default, writing to a connection the peer has closed could end the whole process;
    // ignored, the signal gives way to a failed write.
    signal(SIGPIPE, SIG_IGN);
    if (!raiseDescriptorLimit(switches.size(), error) || !loop_.open(error) ||
        !recorder_.setDirectory(recordDirectory, error))
        return false;
    context_.reset(new ServiceContext{loop_, pool_, recorder_, testKey, &rollcall_});
    for (const SwitchConfig &config : switches) {
        // Each switch has its own heap object, so references to it stay valid while the vector
        // grows.
        switches_.emplace_back(new Switch(config));
        commands_.add(*switches_.back());
        for (auto &service : makeServices(*context_, *switches_.back())) {
            if (!service->start(error))
                return false;
            services_.push_back(std::move(service));
        }
    }
    return true;
}

bool Simulator::openControl(const std::string &path, std::string *error) {
    control_.reset(new ControlChannel(loop_, pool_, commands_));
    return control_->open(path, error);
}

void Simulator::scheduleScripts() {
    for (auto &sw : switches_)
        for (const ScheduledCommand &scheduled : sw->config().script) {
            // Copied into the callback, which runs long after this loop variable is gone.
            Command command = scheduled.command;
            loop_.after(std::chrono::milliseconds(scheduled.delayMs), [this, command] {
                std::string reply = commands_.run(command);
                Log::event("%s: %s", command.text.c_str(), reply.c_str());
            });
        }
}

void Simulator::run() {
    scheduleScripts();
    Log::line("swsim ready: %zu switches", switches_.size());
    int signal = loop_.run();
    Log::event("swsim stopping on signal %d", signal);
    pool_.finishAll();
}

}  // namespace swsim
