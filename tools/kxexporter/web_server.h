// HTTP for the exporter's endpoints (endpoints.h), served by cpp-httplib: a fixed pool of
// threads, each request read within a time limit, an oversized request line refused (414),
// an unknown path 404, a method other than GET or HEAD 405; every refusal carries a
// one-line reason.
#ifndef KXEXPORTER_WEB_SERVER_H
#define KXEXPORTER_WEB_SERVER_H

#include <memory>
#include <string>
#include <thread>

#include "endpoints.h"

namespace httplib {
class Server;
}

class WebServer {
public:
    // threads: requests served at once (the rest wait their turn).
    WebServer(Exporter &exporter, int threads);
    ~WebServer();
    WebServer(const WebServer &) = delete;
    WebServer &operator=(const WebServer &) = delete;

    // Binds host:port (host empty: every local IPv4 address; port 0: one the system picks);
    // false with a message.
    bool bind(const std::string &host, int port, std::string *error);
    int port() const { return port_; }

    // Serves on a thread of its own until stop(), which also waits for the requests under
    // way.
    void start();
    void stop();

private:
    void route(Exporter &exporter);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int listenFd_ = -1;  // the listening socket, as cpp-httplib made it
    int port_ = 0;
};

#endif
