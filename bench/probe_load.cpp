// probe_load: the load generator of bench/exporter.sh. CLIENTS threads share the list of
// targets (one address a line in TARGETS) and send GET /probe?target=<address> to the
// exporter at 127.0.0.1:PORT, one request per connection, until every target was probed
// PASSES times. Prints the probes, those that did not answer kx_up 1, the probes per second,
// the 50th and 99th percentile of the probe time, and the CPU this program used, so that it
// can be told apart from the exporter's.
//
//   probe_load PORT CLIENTS TARGETS [PASSES]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One probe: true when the exporter answered 200 with kx_up 1 within 30 s.
bool probe(int port, const std::string &target) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string request = "GET /probe?target=" + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string reply;
    if (connect(fd, (struct sockaddr *)&to, sizeof to) == 0 &&
        write(fd, request.data(), request.size()) == (ssize_t)request.size()) {
        char buffer[16384];
        struct pollfd wait = {fd, POLLIN, 0};
        ssize_t n;
        while (poll(&wait, 1, 30000) == 1 && (n = read(fd, buffer, sizeof buffer)) > 0)
            reply.append(buffer, (size_t)n);
    }
    close(fd);
    return reply.compare(0, 12, "HTTP/1.1 200") == 0 && reply.find("\nkx_up 1\n") != std::string::npos;
}

double cpuSeconds() {
    struct rusage used;
    getrusage(RUSAGE_SELF, &used);
    return used.ru_utime.tv_sec + used.ru_stime.tv_sec +
           (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: probe_load PORT CLIENTS TARGETS [PASSES]\n");
        return 1;
    }
    int port = atoi(argv[1]), clients = atoi(argv[2]), passes = argc > 4 ? atoi(argv[4]) : 1;
    std::vector<std::string> targets;
    std::ifstream list(argv[3]);
    for (std::string line; std::getline(list, line);)
        if (!line.empty())
            targets.push_back(line);
    size_t total = targets.size() * (size_t)passes;
    if (targets.empty() || clients < 1) {
        fprintf(stderr, "probe_load: no targets or no clients\n");
        return 1;
    }

    std::atomic<size_t> next(0);
    std::atomic<long> failed(0);
    std::mutex mutex;
    std::vector<double> times;
    times.reserve(total);
    auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; c++)
        threads.emplace_back([&] {
            for (size_t i = next++; i < total; i = next++) {
                auto sent = Clock::now();
                if (!probe(port, targets[i % targets.size()]))
                    failed++;
                double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
                std::lock_guard<std::mutex> lock(mutex);
                times.push_back(seconds);
            }
        });
    for (std::thread &t : threads)
        t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::sort(times.begin(), times.end());
    printf("probes: %zu by %d clients in %.3f s, %.0f per second, %ld not up\n", total, clients,
           seconds, total / seconds, failed.load());
    printf("probe time: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", times[times.size() / 2] * 1e3,
           times[times.size() * 99 / 100] * 1e3, times.back() * 1e3);
    printf("load generator CPU: %.3f s\n", cpuSeconds());
    return failed == 0 ? 0 : 1;
}
