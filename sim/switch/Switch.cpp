// Running state of an emulated switch.
#include "Switch.h"

namespace swsim {

// Holds what changes while a switch runs, such as its uptime, bad routes, web login and cards,
// beside the configuration it starts from. Values the configuration leaves out fall back to
// defaults, and a lookup that finds nothing gives 0, a null pointer or an empty fault list instead
// of an error.
Switch::Switch(const SwitchConfig &config)
    : config_(config),
      name_(addressText(config.address)),
      uptimeBase_(config.uptime),
      uptimeSince_(Clock::now()),
      activePort_(config.activePort),
      badRoutes_(config.badRoutes) {
    for (const auto &card : config.cards)
        cards_.emplace(card.first, Microcontroller(card.second));
}

int Switch::uptime() const {
    // A frozen uptime still drops to 0 at a reboot, because reboot() changes the base itself.
    if (config_.uptimeFrozen)
        return uptimeBase_;
    auto running = Clock::now() - uptimeSince_;
    if (running.count() < 0)
        return uptimeBase_;  // still down after a reboot
    return uptimeBase_ + (int)std::chrono::duration_cast<std::chrono::seconds>(running).count();
}

void Switch::reboot() {
    uptimeBase_ = 0;
    // Lies in the future until the downtime ends: with 30 s configured, uptime() reads 0 for 30 s
    // and then counts up from 0.
    uptimeSince_ = Clock::now() + std::chrono::seconds(config_.rebootDowntime);
}

int Switch::extendedCount() const {
    // A negative setting means none was given, so 0 is a valid count. A count larger than the list
    // is possible too; extendedValue() then gives 0 past the list's end.
    return config_.extendedCount >= 0 ? config_.extendedCount : (int)config_.extended.size();
}

int Switch::extendedValue(int index) const {
    if (index < 0 || index >= (int)config_.extended.size())
        return 0;
    return config_.extended[index];
}

int Switch::claimedPorts() const {
    return config_.claimPorts >= 0 ? config_.claimPorts : config_.ports;
}

static uint64_t counterOf(const std::map<int, uint64_t> &given, int port, uint64_t otherwise) {
    auto found = given.find(port);
    return found == given.end() ? otherwise : found->second;
}

uint64_t Switch::goodCount(int port) const {
    // The cleared flag is tested first, so it hides configured counts as well as default ones.
    return countersCleared_ ? 0 : counterOf(config_.good, port, defaultGoodCount(port));
}

uint64_t Switch::badCount(int port) const {
    return countersCleared_ ? 0 : counterOf(config_.bad, port, 0);
}

int Switch::badRoutes(int port) const {
    auto found = badRoutes_.find(port);
    return found == badRoutes_.end() ? 0 : found->second;
}

void Switch::setWebPassword(const std::string &user, const std::string &password) {
    webUser_ = user;
    webPassword_ = password;
}

const Microcontroller *Switch::card(int serialPort) const {
    auto found = cards_.find(serialPort);
    return found == cards_.end() ? nullptr : &found->second;
}

Microcontroller *Switch::card(int serialPort) {
    auto found = cards_.find(serialPort);
    return found == cards_.end() ? nullptr : &found->second;
}

const FaultList &Switch::faults(const std::string &service) const {
    // Static, so that the reference returned for a service without faults outlives the call.
    static const FaultList none;
    auto found = config_.faults.find(service);
    return found == config_.faults.end() ? none : found->second;
}

}  // namespace swsim
