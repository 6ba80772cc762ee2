// Plain HTTP/1.1 requests to a server on this host, for the end-to-end tests of the
// exporter: one connection per request (Connection: close), every wait bounded.
//
//   HttpReply r = httpGet(9742, "/probe?target=127.0.0.2");
//   EXPECT_EQ(200, r.status);
//   EXPECT_EQ("text/plain; version=0.0.4; charset=utf-8", r.header("Content-Type"));
#ifndef KXTEST_HTTP_CLIENT_H
#define KXTEST_HTTP_CLIENT_H

#include <string>
#include <vector>

namespace kxtest {

struct HttpReply {
    int status = 0;       // 0 when no status line came
    std::string headers;  // the header lines as received
    std::string body;
    double seconds = 0;   // from connecting to the end of the reply

    // The value of the first header of that name (any case), or "".
    std::string header(const std::string &name) const;
};

// Sends request (the whole request text) to 127.0.0.1:port and reads until the server
// closes the connection, at most limitMs.
HttpReply httpExchange(int port, const std::string &request, int limitMs = 15000);

// GET target, with extra header lines ("Name: value").
HttpReply httpGet(int port, const std::string &target,
                  const std::vector<std::string> &headers = {}, int limitMs = 15000);

// Waits until 127.0.0.1:port accepts connections; false after limitMs.
bool awaitListening(int port, int limitMs);

}  // namespace kxtest

#endif
