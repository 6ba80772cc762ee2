// --notify: registers this workstation as the receiver of the chosen trap types on every
// discovered switch, receives what they send on one UDP socket, counts the notifications
// by sender and type and prints each one as the notification line on standard output
// (for journald or a log shipper). withdraw() tells every switch it registered with to
// send nothing more.
#ifndef KXEXPORTER_NOTIFICATION_RECEIVER_H
#define KXEXPORTER_NOTIFICATION_RECEIVER_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct NotificationCount {
    int sender;        // the switch, network byte order
    std::string type;  // the trap type's name; "?" for every type the table does not name
    uint64_t count;
};

class NotificationReceiver {
public:
    NotificationReceiver(uint32_t types1_32, uint32_t types33_64);
    ~NotificationReceiver();
    NotificationReceiver(const NotificationReceiver &) = delete;
    NotificationReceiver &operator=(const NotificationReceiver &) = delete;

    // Opens the receiving socket and finds this workstation's address (the first address
    // of its host name, where the switches send); false with a message.
    bool open(std::string *error);
    // Receives on a thread of its own until stop().
    void start();
    void stop();

    // Registers with each switch, several at once, each request bounded by timeoutMs;
    // failures are logged.
    void registerWith(const std::vector<int> &switches, int timeoutMs, int concurrency);
    // Sets both masks to 0 on every switch registered with so far.
    void withdraw(int timeoutMs, int concurrency);

    // By sender, then type name.
    std::vector<NotificationCount> counts() const;

private:
    bool tell(int address, const uint32_t types[2], int timeoutMs, std::string *failure);
    void receive();

    uint32_t types_[2];
    int fd_ = 0;
    int port_ = 0;
    char ownAddress_[4] = {0, 0, 0, 0};
    std::atomic<bool> stopping_{false};
    std::thread receiver_;

    mutable std::mutex mutex_;
    std::set<int> registered_;
    std::map<std::pair<int, std::string>, uint64_t> counts_;  // by sender and type name
};

#endif
