// Owns every open connection of every service. A closed connection is destroyed after
// the current round of events, never inside its own callback. When the simulator stops,
// finishAll() takes in what clients already sent (for the record files) and closes all.
#ifndef SWSIM_CONNECTIONPOOL_H
#define SWSIM_CONNECTIONPOOL_H

#include <memory>
#include <unordered_map>

#include "Connection.h"
#include "EventLoop.h"

namespace swsim {

class ConnectionPool {
public:
    explicit ConnectionPool(EventLoop &loop) : loop_(loop) {}

    void adopt(std::unique_ptr<Connection> connection);
    void finishAll();
    size_t size() const { return connections_.size(); }

private:
    EventLoop &loop_;
    std::unordered_map<Connection *, std::unique_ptr<Connection>> connections_;
};

}  // namespace swsim

#endif
