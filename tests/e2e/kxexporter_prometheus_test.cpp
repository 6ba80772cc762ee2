// A real Prometheus with the example configuration (examples/prometheus: the HTTP service
// discovery of /sd, the relabelling into /probe?target=..., the alerting rules), its
// intervals shortened to a second: it finds every simulated switch through the exporter,
// stores the scenario's values under each switch's instance, loads the rules, and sees a
// switch that starts to stall go down.
#include <regex>

#include "exporter.h"
#include "sim_control.h"

using namespace kxtest;

namespace {

const char *const prometheus = "/usr/bin/prometheus";
const int PROMETHEUS_PORT = 9090;

// The example files, with the intervals shortened so that the test sees results in
// seconds; every substitution must still find its text in the example.
void writeConfiguration(const TempDir &dir) {
    std::string examples = std::string(KX_SOURCE_DIR) + "/examples/prometheus/";
    std::string config = readFile(examples + "prometheus.yml");
    const std::pair<const char *, const char *> shortened[] = {
        {"scrape_interval: 30s", "scrape_interval: 1s"},
        {"scrape_timeout: 10s", "scrape_timeout: 1s"},
        {"evaluation_interval: 30s", "evaluation_interval: 1s"},
        {"refresh_interval: 60s", "refresh_interval: 1s"},
    };
    for (const auto &s : shortened) {
        size_t at = config.find(s.first);
        ASSERT_NE(std::string::npos, at) << s.first << " is no longer in the example";
        config.replace(at, strlen(s.first), s.second);
    }
    ASSERT_TRUE(writeFile(dir.path("prometheus.yml"), config));
    ASSERT_TRUE(writeFile(dir.path("kx-rules.yml"), readFile(examples + "kx-rules.yml")));
}

// instance to value of every series in the answer of an instant query.
std::map<std::string, std::string> valuesByInstance(const std::string &answer) {
    static const std::regex series("\\{\"metric\":\\{([^}]*)\\},\"value\":\\[[0-9.]+,\"([^\"]*)\"\\]\\}");
    static const std::regex instance("\"instance\":\"([^\"]*)\"");
    std::map<std::string, std::string> values;
    for (std::sregex_iterator s(answer.begin(), answer.end(), series), end; s != end; ++s) {
        std::smatch name;
        std::string labels = (*s)[1].str();
        if (std::regex_search(labels, name, instance))
            values[name[1].str()] = (*s)[2].str();
    }
    return values;
}

// Asks the query until done(answer) holds, at most limitMs; the last answer.
std::string awaitQuery(const std::string &query,
                       const std::function<bool(const std::string &)> &done, int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string answer;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        answer = httpGet(PROMETHEUS_PORT, "/api/v1/query?query=" + query).body;
    } while (!done(answer) && std::chrono::steady_clock::now() < deadline);
    return answer;
}

}  // namespace

TEST(ExporterPrometheus, ExampleConfigurationScrapesEverySwitchFoundThroughSd) {
    if (access(prometheus, X_OK) != 0)
        GTEST_SKIP() << prometheus << " is not installed (Debian package prometheus)";
    ControlledSimulator fabric({}, "switch 127.0.0.2\nuptime 111 frozen\n"
                                   "switch 127.0.0.3\nuptime 222 frozen\n"
                                   "switch 127.0.0.4\nuptime 4294 frozen\nbad 2 0x100000000\n");
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    Exporter exporter;
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();
    ASSERT_TRUE(awaitRollcall(exporter)) << exporter.process.errors();

    TempDir dir;
    writeConfiguration(dir);
    ServerProcess server(prometheus, {"--config.file=" + dir.path("prometheus.yml"),
                                      "--storage.tsdb.path=" + dir.path("data"),
                                      "--web.listen-address=127.0.0.1:9090", "--log.level=warn"});
    ASSERT_TRUE(awaitListening(PROMETHEUS_PORT, 15000)) << server.errors();

    std::string uptimes = awaitQuery("kx_uptime_seconds", [](const std::string &answer) {
        return valuesByInstance(answer).size() == 3;
    }, 20000);
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"127.0.0.2", "111"}, {"127.0.0.3", "222"}, {"127.0.0.4", "4294"}}),
              valuesByInstance(uptimes))
        << uptimes;
    EXPECT_NE(std::string::npos, uptimes.find("\"ethernet_address\":\"02:00:7f:00:00:03\""));
    std::string bad = awaitQuery("kx_port_packets_bad_total%7Bport%3D%222%22%7D",
                                 [](const std::string &a) { return valuesByInstance(a).size() == 3; },
                                 5000);
    EXPECT_EQ("4294967296", valuesByInstance(bad)["127.0.0.4"]) << bad;

    std::string rules = httpGet(PROMETHEUS_PORT, "/api/v1/rules").body;
    for (const char *rule : {"\"name\":\"KxSwitchDown\"", "\"name\":\"KxPortBadPacketsRising\"",
                             "\"name\":\"KxExporterDiscoveryStale\""})
        EXPECT_NE(std::string::npos, rules.find(rule)) << rules;
    EXPECT_EQ(std::string::npos, rules.find("\"health\":\"err")) << rules;

    EXPECT_EQ("ok", fabric.tell("fault 127.0.0.3 test-port stall"));
    std::string up = awaitQuery("kx_up", [](const std::string &answer) {
        return valuesByInstance(answer)["127.0.0.3"] == "0";
    }, 15000);
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"127.0.0.2", "1"}, {"127.0.0.3", "0"}, {"127.0.0.4", "1"}}),
              valuesByInstance(up))
        << up;
    EXPECT_EQ(0, server.stop());
}
