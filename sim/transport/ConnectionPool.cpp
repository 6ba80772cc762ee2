// Ownership of the open connections.
#include "ConnectionPool.h"

#include <vector>

namespace swsim {

// Owns each connection from adopt() until it reports its close, and defers the destruction because
// that report comes from the connection itself. finishAll() switches the reports off and destroys
// the connections together.
void ConnectionPool::adopt(std::unique_ptr<Connection> connection) {
    Connection *raw = connection.get();
    raw->onClosed = [this](Connection *closed) {
        loop_.defer([this, closed] { connections_.erase(closed); });
    };
    connections_.emplace(raw, std::move(connection));
    // Started last, so a connection that closes at once already has its callback and map entry.
    raw->start();
}

void ConnectionPool::finishAll() {
    std::vector<Connection *> open;
    for (auto &entry : connections_) {
        entry.first->onClosed = nullptr;  // destroyed right here, not after a round
        open.push_back(entry.first);
    }
    for (Connection *connection : open)
        connection->finishNow();
    for (Connection *connection : open)
        connection->close("closed: simulator stopping");
    connections_.clear();
}

}  // namespace swsim
