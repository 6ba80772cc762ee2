// Receiving notifications.
#include "notification_receiver.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fan_out.h"
#include "kx_TestClient.h"
#include "kx_net.h"
#include "library_reports.h"
#include "log.h"
#include "notification_line.h"
#include "web_text.h"

namespace {

// How often the receiving thread looks whether it should stop.
const int stopCheckMs = 200;

}  // namespace

// Opens no socket and starts no thread; open() has to succeed before start() or registerWith() is
// of use, since it sets the socket, the port and the own address.
NotificationReceiver::NotificationReceiver(uint32_t types1_32, uint32_t types33_64)
    : types_{types1_32, types33_64} {}

NotificationReceiver::~NotificationReceiver() {
    // The thread must end before the socket it waits on is closed, and destroying a std::thread
    // that is still joinable would end the program.
    stop();
    if (fd_ > 0)
        close(fd_);
}

bool NotificationReceiver::open(std::string *error) {
    const char *failedStep;
    // The port found here is the one tell() later gives each switch as the place to send to.
    fd_ = kx_openNotifySocket(&port_, &failedStep);
    if (fd_ == 0) {
        *error = std::string(failedStep) + ": " + strerror(errno);
        return false;
    }
    // When this fails the socket stays in fd_, and the destructor closes it.
    if (!kx_ownAddress(ownAddress_)) {
        *error = "cannot find this workstation's address (its host name does not resolve)";
        return false;
    }
    logLine("receiving notifications on udp port " + std::to_string(port_));
    return true;
}

void NotificationReceiver::start() { receiver_ = std::thread(&NotificationReceiver::receive, this); }

void NotificationReceiver::stop() {
    // The flag goes up before the join, and the receiving thread sees it within about stopCheckMs
    // (200 ms) even when nothing arrives. A second call, as from the destructor after an explicit
    // stop(), finds no joinable thread and does nothing. The flag is never cleared, so a later
    // start() would receive nothing.
    stopping_ = true;
    if (receiver_.joinable())
        receiver_.join();
}

void NotificationReceiver::receive() {
    while (!stopping_) {
        if (!kx_waitReadable(fd_, stopCheckMs))
            continue;
        kx_notify_message_t m;
        int sender;
        // A read that yields no notification is neither counted nor printed.
        if (!kx_receiveNotification(fd_, &m, &sender))
            continue;
        {
            // Held for the count alone: printing happens after the lock is released, so a slow
            // reader of standard output does not block counts() or a registration.
            std::lock_guard<std::mutex> lock(mutex_);
            counts_[{sender, trapName(m.type)}]++;
        }
        printNotificationLine(m, sender);
        // Standard output to a pipe or file is normally buffered in blocks; without the flush a
        // line could wait there for many later ones.
        fflush(stdout);
    }
}

bool NotificationReceiver::tell(int address, const uint32_t types[2], int timeoutMs,
                                std::string *failure) {
    // Drops what earlier library calls on this thread left behind, so that the failure text holds
    // this request's reports only.
    takeReports();
    kx_TestClient client;
    client.setDeadline(timeoutMs);
    // A failed open() ends the expression, so setNotify() runs only on an opened client.
    bool told = client.open(address) &&
                client.setNotify(ownAddress_, port_, (int)types[0], (int)types[1]);
    *failure = joinedReports(takeReports());
    return told;
}

void NotificationReceiver::registerWith(const std::vector<int> &switches, int timeoutMs,
                                        int concurrency) {
    std::atomic<int> registered(0);
    // The function runs on several threads at once, hence the atomic counter and the lock around
    // the set.
    forEachSwitch(switches, concurrency, [&](int address) {
        std::string failure;
        if (!tell(address, types_, timeoutMs, &failure)) {
            logLine("cannot register for notifications with " + addressText(address) + ": " +
                    failure);
            return;
        }
        registered++;
        std::lock_guard<std::mutex> lock(mutex_);
        // A switch registered again keeps its single entry, and a later failed registration does
        // not remove it, so withdraw() still tells it.
        registered_.insert(address);
    });
    logLine("registered for notifications with " + std::to_string(registered) + " of " +
            std::to_string(switches.size()) + " switches");
}

void NotificationReceiver::withdraw(int timeoutMs, int concurrency) {
    std::vector<int> switches;
    {
        // The addresses are copied so that the slow requests below run without the lock, which the
        // receiving thread needs for each notification.
        std::lock_guard<std::mutex> lock(mutex_);
        switches.assign(registered_.begin(), registered_.end());
    }
    const uint32_t none[2] = {0, 0};
    std::atomic<int> withdrawn(0);
    forEachSwitch(switches, concurrency, [&](int address) {
        std::string failure;
        if (tell(address, none, timeoutMs, &failure))
            withdrawn++;
        else
            logLine("cannot withdraw the notification registration from " +
                    addressText(address) + ": " + failure);
    });
    logLine("withdrew the notification registration from " + std::to_string(withdrawn) + " of " +
            std::to_string(switches.size()) + " switches");
}

std::vector<NotificationCount> NotificationReceiver::counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<NotificationCount> list;
    for (const auto &c : counts_)
        list.push_back({c.first.first, c.first.second, c.second});
    return list;
}
