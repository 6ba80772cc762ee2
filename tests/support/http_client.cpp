// HTTP requests over plain sockets.
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kxtest {

namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int connectLocal(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, (struct sockaddr *)&to, sizeof to) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Everything the peer sends until it closes, or until the deadline.
std::string readToEnd(int fd, Clock::time_point deadline) {
    std::string text;
    char buffer[65536];
    for (;;) {
        // Recomputed on each pass so that a peer trickling data cannot extend the total wait. A
        // negative timeout would make poll wait forever, hence the test for left <= 0 first.
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        struct pollfd wait = {fd, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, left) <= 0)
            return text;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return text;
        text.append(buffer, (size_t)n);
    }
}

// A text without the "HTTP/" start or the blank line after the headers leaves reply at its
// defaults, status 0.
void parse(const std::string &text, HttpReply *reply) {
    size_t end = text.find("\r\n\r\n");
    if (text.compare(0, 5, "HTTP/") != 0 || end == std::string::npos)
        return;
    reply->status = atoi(text.c_str() + text.find(' ') + 1);
    // Keeps the line break of the last header, so header() finds one after every line.
    reply->headers = text.substr(0, end + 2);
    reply->body = text.substr(end + 4);
}

}  // namespace

std::string HttpReply::header(const std::string &name) const {
    size_t start = headers.find("\r\n");
    // start is the line break before the line being examined, so the status line is skipped; the
    // loop stops once only the final line break is left.
    while (start != std::string::npos && start + 2 < headers.size()) {
        size_t end = headers.find("\r\n", start + 2);
        std::string line = headers.substr(start + 2, end - start - 2);
        size_t colon = line.find(':');
        // Comparing the colon's position with the name's length keeps "Content" from matching
        // "Content-Type".
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0)
            return line.substr(line.find_first_not_of(' ', colon + 1));
        start = end;
    }
    return "";
}

HttpReply httpExchange(int port, const std::string &request, int limitMs) {
    HttpReply reply;
    auto started = Clock::now();
    int fd = connectLocal(port);
    if (fd < 0)
        return reply;
    if (write(fd, request.data(), request.size()) == (ssize_t)request.size())
        parse(readToEnd(fd, started + std::chrono::milliseconds(limitMs)), &reply);
    close(fd);
    reply.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return reply;
}

HttpReply httpGet(int port, const std::string &target, const std::vector<std::string> &headers,
                  int limitMs) {
    // readToEnd takes the close as the end of the reply, so without Connection: close a GET could
    // last until the limit.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const std::string &h : headers)
        request += h + "\r\n";
    return httpExchange(port, request + "\r\n", limitMs);
}

bool awaitListening(int port, int limitMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    // A limit of 0 returns false without trying to connect once.
    while (Clock::now() < deadline) {
        int fd = connectLocal(port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace kxtest
