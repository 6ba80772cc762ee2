// cpp-httplib wiring.
#include "web_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

const char *const reasonType = "text/plain; charset=utf-8";
const char *const timeoutHeader = "X-Prometheus-Scrape-Timeout-Seconds";
// A client gets this long to send a whole request, and to take the answer.
const int ioSeconds = 5;
// An idle kept-alive connection holds a thread of the pool: let it go soon.
const int keepAliveSeconds = 2;

void answer(httplib::Response &res, const Answer &a) {
    res.status = a.status;
    res.set_content(a.body, a.contentType);
}

// The one-line reason of a refusal that cpp-httplib itself makes, or that no route takes.
void explain(const httplib::Request &req, httplib::Response &res) {
    if (!res.body.empty())
        return;  // an endpoint's refusal, which says why already
    std::string reason = res.status == 404   ? "not found: " + req.path
                         : res.status == 414 ? std::string("request line too long")
                         : res.status == 400 ? std::string("malformed request")
                                             : "refused with status " + std::to_string(res.status);
    res.set_content(reason + "\n", reasonType);
}

}  // namespace

WebServer::WebServer(Exporter &exporter, int threads) : server_(new httplib::Server) {
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_read_timeout(ioSeconds);
    server_->set_write_timeout(ioSeconds);
    server_->set_keep_alive_timeout(keepAliveSeconds);
    // cpp-httplib's own choice, SO_REUSEPORT, would let a second exporter share the port;
    // SO_REUSEADDR alone lets a restart bind while the old connections linger.
    server_->set_socket_options([this](int fd) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listenFd_ = fd;
    });
    route(exporter);
}

WebServer::~WebServer() { stop(); }

void WebServer::route(Exporter &exporter) {
    server_->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (req.method == "GET" || req.method == "HEAD")
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        res.set_content("method " + req.method + " not allowed; use GET\n", reasonType);
        return httplib::Server::HandlerResponse::Handled;
    });
    server_->set_error_handler(explain);
    server_->Get("/probe", [&exporter](const httplib::Request &req, httplib::Response &res) {
        std::string header = req.get_header_value(timeoutHeader);
        answer(res, probeEndpoint(exporter, req.params,
                                  req.has_header(timeoutHeader) ? header.c_str() : nullptr));
    });
    server_->Get("/sd", [&exporter](const httplib::Request &, httplib::Response &res) {
        answer(res, serviceDiscoveryEndpoint(exporter));
    });
    server_->Get("/metrics", [&exporter](const httplib::Request &, httplib::Response &res) {
        answer(res, metricsEndpoint(exporter));
    });
    server_->Get("/", [&exporter](const httplib::Request &, httplib::Response &res) {
        answer(res, statusPageEndpoint(exporter));
    });
}

bool WebServer::bind(const std::string &host, int port, std::string *error) {
    std::string where = host.empty() ? "0.0.0.0" : host;
    errno = 0;
    if (port == 0)
        port_ = server_->bind_to_any_port(where);
    else
        port_ = server_->bind_to_port(where, port) ? port : -1;
    if (port_ > 0) {
        // cpp-httplib listens with a backlog of 5: clients that connect at once beyond it
        // would wait a SYN retransmission (a second). Listening again raises it.
        listen(listenFd_, SOMAXCONN);
        return true;
    }
    *error = "cannot listen on " + host + ":" + std::to_string(port) +
             (errno != 0 ? std::string(": ") + strerror(errno) : std::string());
    return false;
}

void WebServer::start() {
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void WebServer::stop() {
    if (!thread_.joinable())
        return;
    server_->stop();
    thread_.join();
}
