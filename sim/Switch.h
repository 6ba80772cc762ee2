// The running state of one emulated switch: what its services report and what requests
// change. Services read and update it; it knows nothing about sockets.
#ifndef SWSIM_SWITCH_H
#define SWSIM_SWITCH_H

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Microcontroller.h"
#include "SwitchConfig.h"

namespace swsim {

// Where the switch sends its notifications, as the set-notify request registered it.
struct NotifyRegistration {
    bool registered = false;
    Address address = 0;
    int port = 0;
    uint32_t types[2] = {0, 0};  // masks of types 1-32 and 33-64
};

class Switch {
public:
    using Clock = std::chrono::steady_clock;

    explicit Switch(const SwitchConfig &config);

    Address address() const { return config_.address; }
    const std::string &name() const { return name_; }  // the address as text
    Family family() const { return config_.family; }
    const SwitchConfig &config() const { return config_; }

    const std::string &version() const { return config_.version; }
    int uptime() const;
    // The switch restarts: it stays down for the configured downtime, and its uptime
    // counts again from 0 once it is back.
    void reboot();
    int rebootDowntime() const { return config_.rebootDowntime; }

    int extendedCount() const;
    int extendedValue(int index) const;  // 0 for an index the switch does not hold
    const std::array<unsigned char, 6> &ethernet() const { return config_.ethernet; }
    int activePort() const { return activePort_; }
    void setActivePort(int port) { activePort_ = port; }

    int ports() const { return config_.ports; }
    int claimedPorts() const;
    uint64_t goodCount(int port) const;
    uint64_t badCount(int port) const;
    // The counter-clearing form of the web server sets every packet counter to 0.
    void clearCounters() { countersCleared_ = true; }
    int badRoutes(int port) const;
    void setBadRoutes(int port, int value) { badRoutes_[port] = value; }  // jw

    void registerNotify(const NotifyRegistration &registration) { notify_ = registration; }
    const NotifyRegistration &notify() const { return notify_; }
    void setWebPassword(const std::string &user, const std::string &password);
    const std::string &webUser() const { return webUser_; }
    const std::string &webPassword() const { return webPassword_; }
    void disableTask(const std::string &task) { disabledTasks_.push_back(task); }
    const std::vector<std::string> &disabledTasks() const { return disabledTasks_; }

    const Microcontroller *card(int serialPort) const;
    Microcontroller *card(int serialPort);  // for the microcontroller loader
    const FaultList &faults(const std::string &service) const;
    // The control channel's `fault` command changes a service's faults while swsim runs;
    // sessions look faults up as they need them, so the change holds from the next one.
    void addFault(const std::string &service, const Fault &fault) {
        config_.faults[service].add(fault);
    }
    void clearFaults(const std::string &service) { config_.faults.erase(service); }

private:
    SwitchConfig config_;
    std::string name_;
    int uptimeBase_;
    Clock::time_point uptimeSince_;
    int activePort_;
    std::map<int, int> badRoutes_;  // by port; a port not here has none
    NotifyRegistration notify_;
    std::string webUser_, webPassword_;
    std::vector<std::string> disabledTasks_;
    std::map<int, Microcontroller> cards_;
    bool countersCleared_ = false;
};

}  // namespace swsim

#endif
