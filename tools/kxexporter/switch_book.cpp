// The shared record of the switches.
#include "switch_book.h"

namespace {

// Drops the entries of switches that are not members.
template <class Value>
void forgetOthers(std::map<int, Value> *entries, const std::set<int> &members) {
    // Erasing invalidates the iterator, so the loop goes on from the one erase() returns and has
    // no step of its own.
    for (auto e = entries->begin(); e != entries->end();)
        e = members.count(e->first) != 0 ? std::next(e) : entries->erase(e);
}

}  // namespace

ProbeSummary summarize(const ProbeResult &result, WallClock::time_point when) {
    ProbeSummary s;
    s.when = when;
    s.up = result.up;
    s.module = result.module;
    s.uptime = result.uptime;
    s.version = result.version;
    s.failure = result.failure;
    // The comparison is strict and starts from 0: with bad counts 0, 7, 7 port 1 wins, the first
    // of the equals, and with all counts 0 worstPort stays -1.
    for (size_t j = 0; j < result.ports.size(); j++) {
        if (result.ports[j].bad > s.worstPortBad) {
            s.worstPort = (int)j;
            s.worstPortBad = result.ports[j].bad;
        }
    }
    return s;
}

void SwitchBook::recordRollcall(WallClock::time_point when, const std::vector<int> &addresses) {
    std::lock_guard<std::mutex> lock(mutex_);
    rollcall_.done = true;
    rollcall_.when = when;
    rollcall_.addresses = addresses;
    // members_ must be replaced before the two clean-ups, which keep what it holds. One lock
    // covers it all, so no reader sees new addresses beside old entries.
    members_ = std::set<int>(addresses.begin(), addresses.end());
    forgetOthers(&ethernet_, members_);
    forgetOthers(&probes_, members_);
}

void SwitchBook::recordEthernetAddress(int address, const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A look-up may end after a newer rollcall has dropped its switch, and storing it then would
    // bring back a forgotten entry. An empty text never replaces a known address.
    if (members_.count(address) != 0 && !text.empty())
        ethernet_[address] = text;
}

void SwitchBook::recordProbe(int address, const ProbeResult &result, WallClock::time_point when) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (members_.count(address) == 0)
        return;
    probes_[address] = summarize(result, when);
    // Other results leave the address already known in place, so a switch that goes down keeps it.
    if (result.up && result.module == Module::kx)
        ethernet_[address] = result.ethernetAddress;
}

Rollcall SwitchBook::rollcall() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rollcall_;
}

BookSnapshot SwitchBook::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    BookSnapshot book;
    book.rollcall = rollcall_;
    // Walks the rollcall's list and not members_, because the set is sorted by number and would
    // lose the order of the answers.
    for (int address : rollcall_.addresses) {
        SwitchEntry e;
        e.address = address;
        auto ethernet = ethernet_.find(address);
        if (ethernet != ethernet_.end())
            e.ethernetAddress = ethernet->second;
        auto probe = probes_.find(address);
        e.probed = probe != probes_.end();
        if (e.probed)
            e.latest = probe->second;
        book.switches.push_back(e);
    }
    return book;
}

std::vector<int> SwitchBook::withoutEthernetAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> unknown;
    for (int address : rollcall_.addresses)
        if (ethernet_.count(address) == 0)
            unknown.push_back(address);
    return unknown;
}
