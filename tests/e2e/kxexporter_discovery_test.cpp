// kxexporter's background rollcall against swsim: /sd lists exactly the switches that
// answered, in their order, with the rollcall's time and the Ethernet addresses that
// could be read; /metrics tells the rollcall; --notify registers with every switch found,
// counts and prints what arrives, and withdraws on SIGTERM.
#include <regex>

#include "exporter.h"
#include "sim_control.h"

using namespace kxtest;

namespace {

// The discovered_at label of the first target group, or "".
std::string discoveredAt(const std::string &json) {
    // The match refers into json, which the caller keeps alive, and the label's value is copied
    // out before returning. When the label is absent, the "" makes the caller's comparison fail.
    std::smatch found;
    std::regex label("\"__meta_kx_discovered_at\": \"([^\"]*)\"");
    return std::regex_search(json, found, label) ? found[1].str() : "";
}

// Asks /sd until the answer holds text (at most limitMs); the last answer.
HttpReply awaitServiceDiscovery(Exporter &exporter, const std::string &text, int limitMs) {
    // The deadline is looked at between requests, so /sd is asked at least once and the last
    // request may end a little after the limit. An answer without the text is returned as well, so
    // that the caller's comparison shows what was there.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    HttpReply r = exporter.get("/sd");
    while (r.body.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r = exporter.get("/sd");
    }
    return r;
}

}  // namespace

TEST(ExporterDiscovery, SdListsTheSwitchesThatAnsweredInTheirOrder) {
    // The switches given by -s come before those of the scenario text, so the order is .3, .6, .2,
    // .4. The jw switch .6 must not be listed, and .4 is found by the rollcall but its stalled
    // test port yields no Ethernet address.
    Simulator sim({"-s", "127.0.0.3", "-s", "127.0.0.6:jw", "-s", "127.0.0.2"},
                  "switch 127.0.0.4\nfault test-port stall\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    Exporter exporter({"--probe.timeout=1"});
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();
    EXPECT_EQ("[]\n", exporter.get("/sd").body);  // the first rollcall is still running
    ASSERT_TRUE(awaitRollcall(exporter)) << exporter.process.errors();

    HttpReply r = awaitServiceDiscovery(exporter, "02:00:7f:00:00:02", 5000);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ("application/json", r.header("Content-Type"));
    // The time is not known beforehand, so it is taken from the answer and put into the expected
    // text; that all three entries must carry it shows they come from one rollcall.
    std::string at = discoveredAt(r.body);
    EXPECT_EQ(
        "[\n"
        "  {\"targets\": [\"127.0.0.3\"], \"labels\": {\"__meta_kx_discovered_at\": \"" + at +
            "\", \"__meta_kx_ethernet_address\": \"02:00:7f:00:00:03\"}},\n"
            "  {\"targets\": [\"127.0.0.2\"], \"labels\": {\"__meta_kx_discovered_at\": \"" + at +
            "\", \"__meta_kx_ethernet_address\": \"02:00:7f:00:00:02\"}},\n"
            "  {\"targets\": [\"127.0.0.4\"], \"labels\": {\"__meta_kx_discovered_at\": \"" + at +
            "\"}}\n"
            "]\n",
        r.body);

    std::map<std::string, std::string> metrics = samplesOf(exporter.get("/metrics").body);
    EXPECT_EQ("3", metrics["kx_exporter_discovered_switches"]);
    // A missing metric would read as "" and give 0, thus a time in 1970 that differs from the
    // label.
    time_t when = (time_t)atof(metrics["kx_exporter_last_discovery_timestamp_seconds"].c_str());
    char text[32];
    // In UTC, as the Z says: 0 would give 1970-01-01T00:00:00Z.
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", gmtime(&when));
    EXPECT_EQ(at, text);
    EXPECT_LT(time(nullptr) - when, 60);
}

TEST(ExporterNotify, CountsByTypePrintsEachLineAndWithdrawsOnSigterm) {
    ControlledSimulator fabric({"-s", "127.0.0.2", "-s", "127.0.0.3"});
    ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
    // Two hexadecimal masks: bit 15 of the low one (0x8000) selects type 16, bits 0 and 1 of the
    // high one (3) select types 33 and 34.
    Exporter exporter({"--notify=8000,3"});
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();
    std::string registration = fabric.awaitRegistration("127.0.0.3", REGISTERED_WITHIN_MS);
    // The port is only known at run time, so it is read from the registration and then used to
    // build the whole expected line, here and after the withdrawal.
    int port = registeredPort(registration);
    EXPECT_EQ(registrationOf(port, "0x8000 0x3"), registration);
    EXPECT_EQ(registration, fabric.awaitRegistration("127.0.0.2"));

    // "count 2" sends the same notification twice, so two are counted and two lines printed below.
    EXPECT_EQ("ok sent 2", fabric.tell("notify 127.0.0.2 16 slot 2 index 5 part 11 count 2"));
    EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.3 33 low -1 part 24"));
    EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.3 34"));
    // Type 15 would need bit 14 (0x4000), which the mask 8000 leaves out, so the switch sends
    // nothing.
    EXPECT_EQ("ok sent 0: type 15 not selected", fabric.tell("notify 127.0.0.3 15"));
    std::map<std::string, std::string> metrics;
    // Waits for the count of type 34, the last one sent, in up to 50 rounds of 100 ms plus the
    // request. The map starts empty, so the metrics are fetched at least once.
    for (int i = 0; i < 50 && metrics["kx_notifications_total{switch=\"127.0.0.3\",type=\"?\"}"] != "1"; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        metrics = samplesOf(exporter.get("/metrics").body);
    }
    EXPECT_EQ("2", metrics["kx_notifications_total{switch=\"127.0.0.2\",type=\"invalidRouteTrap\"}"]);
    EXPECT_EQ("1", metrics["kx_notifications_total{switch=\"127.0.0.3\",type=\"noCableTrap\"}"]);
    EXPECT_EQ("1", metrics["kx_notifications_total{switch=\"127.0.0.3\",type=\"?\"}"]);

    EXPECT_EQ(0, exporter.process.stop(SIGTERM));
    EXPECT_EQ("127.0.0.2 invalidRouteTrap (16) low: 0 high: 0 XbarPort 5 slot 2\n"
              "127.0.0.2 invalidRouteTrap (16) low: 0 high: 0 XbarPort 5 slot 2\n"
              "127.0.0.3 noCableTrap (33) low: -1 high: 0 XPort 0 slot 0\n"
              "127.0.0.3 ? (34) low: 0 high: 0 ? 0 slot 0\n",
              exporter.process.output());
    // Same port, both masks zero: the registration is withdrawn. The fabric must still be running
    // to be asked, after the exporter has ended.
    EXPECT_EQ(registrationOf(port, "0x0 0x0"), fabric.tell("registration 127.0.0.2"));
    EXPECT_EQ(registrationOf(port, "0x0 0x0"), fabric.tell("registration 127.0.0.3"));
    EXPECT_NE(std::string::npos, exporter.process.errors().find(
                                     "withdrew the notification registration from 2 of 2 switches"))
        << exporter.process.errors();
}
