// kxexporter's /probe against swsim: every value of a kx and a jw switch as the scenario
// sets it (64-bit counters above 2^32 included), HELP and TYPE for every family; a switch
// that refuses, is absent or stalls gives kx_up 0 within the probe's deadline while
// probes of other switches go on at their speed; the concurrency bound; and requests
// refused with their status and reason while the exporter keeps serving.
#include <future>
#include <set>

#include "exporter.h"
#include "raw_exchange.h"

using namespace kxtest;

namespace {

// One switch for each behaviour: a full kx switch, a jw switch, one that refuses and one that
// stalls. The counters sit at the edges of their widths: 4294967295 is the last 32-bit value,
// 0x100000005 is 4294967301 and just above it, and 18446744073709551615 is the last 64-bit value.
// The version text holds quotes, backslashes and newlines, which the exporter has to escape in a
// label.
const char *const fabric =
    "switch 127.0.0.2\n"
    "version KX 4.2 \"core\" c:\\\\fw\\nType: PX6G \\nCompiled on:\\nJul 30 2001\\n14:53:36\n"
    "uptime 86400 frozen\n"
    "extended 10 -20 0x80000000\n"
    "ethernet 00:a0:c9:01:02:03\n"
    "active-port 1\n"
    "ports 4\n"
    "good 0 4294967295\n"
    "good 1 0x100000005\n"
    "bad 2 18446744073709551615\n"
    "bad 3 7\n"
    "switch 127.0.0.3 jw\n"
    "ports 20\n"
    "good 17 0x200000001\n"
    "bad 19 5\n"
    "switch 127.0.0.4\n"
    "fault test-port refuse\n"
    "switch 127.0.0.5\n"
    "fault test-port stall\n";

// The duration differs from run to run, so it is taken out before a whole map is compared. The map
// is passed by value; the caller's own samples stay complete.
std::map<std::string, std::string> withoutDuration(std::map<std::string, std::string> samples) {
    samples.erase("kx_probe_duration_seconds");
    return samples;
}

// Names with their labels but without values, for tests that ask which series are there at all.
std::set<std::string> seriesOf(const std::string &text) {
    std::set<std::string> names;
    for (const auto &sample : samplesOf(text))
        names.insert(sample.first);
    return names;
}

// Waits (at most 5 s) until the stalled switch 127.0.0.5 of a verbose swsim holds a
// request of a probe: its probe is then under way, holding its place.
bool awaitStalledProbe(const Simulator &sim) {
    for (int i = 0; i < 500; i++) {
        // The line comes from swsim's verbose output, so the tests that call this start the
        // simulator with -v.
        if (sim.output().find("127.0.0.5 test-port #1 request") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

double durationOf(const HttpReply &reply) {
    // A reply without the metric counts as 0, which fails the lower bounds the tests set.
    return atof(samplesOf(reply.body)["kx_probe_duration_seconds"].c_str());
}

}  // namespace

TEST(ExporterProbe, KxModuleGivesEveryValueOfTheSwitch) {
    Simulator sim({}, fabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    Exporter exporter;
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();

    HttpReply r = exporter.get("/probe?target=127.0.0.2");
    EXPECT_EQ(200, r.status);
    EXPECT_EQ("text/plain; version=0.0.4; charset=utf-8", r.header("Content-Type"));
    // The whole map is compared, so a series too many fails as well as one missing. Ports without
    // a line in the scenario have defaults: good is 1000 times the port number plus one (port 2
    // gives 3000), bad is 0. The extended value 0x80000000 is shown as a signed 32-bit number, and
    // the type loses the blank that follows it in the version text.
    std::map<std::string, std::string> expected = {
        {"kx_up", "1"},
        {"kx_uptime_seconds", "86400"},
        {"kx_version_info{version=\"KX 4.2 \\\"core\\\" c:\\\\fw\\nType: PX6G \\nCompiled on:"
         "\\nJul 30 2001\\n14:53:36\",type=\"PX6G\",compiled=\"Jul 30 2001 14:53:36\"}", "1"},
        {"kx_ethernet_address_info{address=\"00:a0:c9:01:02:03\"}", "1"},
        {"kx_active_ethernet_port", "1"},
        {"kx_extended_value{index=\"0\"}", "10"},
        {"kx_extended_value{index=\"1\"}", "-20"},
        {"kx_extended_value{index=\"2\"}", "-2147483648"},
        {"kx_port_packets_good_total{port=\"0\"}", "4294967295"},
        {"kx_port_packets_good_total{port=\"1\"}", "4294967301"},
        {"kx_port_packets_good_total{port=\"2\"}", "3000"},
        {"kx_port_packets_good_total{port=\"3\"}", "4000"},
        {"kx_port_packets_bad_total{port=\"0\"}", "0"},
        {"kx_port_packets_bad_total{port=\"1\"}", "0"},
        {"kx_port_packets_bad_total{port=\"2\"}", "18446744073709551615"},
        {"kx_port_packets_bad_total{port=\"3\"}", "7"},
    };
    EXPECT_EQ(expected, withoutDuration(samplesOf(r.body)));
    EXPECT_GT(durationOf(r), 0.0);
    // The probe runs within the request, so it cannot have taken longer than the client measured
    // for the whole exchange.
    EXPECT_LT(durationOf(r), r.seconds);
    EXPECT_EQ(std::vector<std::string>(), familiesWithoutHelpAndType(r.body)) << r.body;
}

TEST(ExporterProbe, JwModuleNumbersCrossbarsAndPortsFromOne) {
    Simulator sim({}, fabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    Exporter exporter;
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();

    HttpReply r = exporter.get("/probe?target=127.0.0.3&module=jw");
    EXPECT_EQ(200, r.status);
    std::map<std::string, std::string> samples = withoutDuration(samplesOf(r.body));
    // The count rules out further series, since the lines below look at a few samples only.
    EXPECT_EQ(41u, samples.size());  // kx_up and 20 ports of each counter
    EXPECT_EQ("1", samples["kx_up"]);
    EXPECT_EQ("1000", samples["kx_jw_port_packets_good_total{xbar=\"1\",port=\"1\"}"]);
    EXPECT_EQ("16000", samples["kx_jw_port_packets_good_total{xbar=\"1\",port=\"16\"}"]);
    // The scenario counts ports from 0 and the labels from 1, with 16 ports to a crossbar. Port 17
    // is 17 / 16 + 1 = crossbar 2 and 17 % 16 + 1 = port 2; its value 0x200000001 is 8589934593.
    EXPECT_EQ("8589934593", samples["kx_jw_port_packets_good_total{xbar=\"2\",port=\"2\"}"]);
    // Port 19 of the scenario, with its default of 20 times 1000.
    EXPECT_EQ("20000", samples["kx_jw_port_packets_good_total{xbar=\"2\",port=\"4\"}"]);
    EXPECT_EQ("5", samples["kx_jw_port_packets_bad_total{xbar=\"2\",port=\"4\"}"]);
    EXPECT_EQ("0", samples["kx_jw_port_packets_bad_total{xbar=\"2\",port=\"3\"}"]);
    EXPECT_EQ(std::vector<std::string>(), familiesWithoutHelpAndType(r.body)) << r.body;
}

TEST(ExporterProbe, SwitchThatDoesNotAnswerEverythingIsDown) {
    Simulator sim({}, fabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    Exporter exporter;
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();
    const char *targets[] = {
        "/probe?target=127.0.0.4",            // refuses the connection
        "/probe?target=127.0.0.9",            // no switch there
        "/probe?target=127.0.0.3",            // a jw switch does not answer every kx request
        "/probe?target=127.0.0.2&module=jw",  // nor a kx switch the jw one
    };
    for (const char *target : targets) {
        HttpReply r = exporter.get(target);
        // A switch that is down is still a successful scrape: the status stays 200 and kx_up tells
        // the outcome.
        EXPECT_EQ(200, r.status) << target;
        // Exactly these two series: values read before a probe failed must not be shown. The
        // parentheses around the set keep its comma from splitting the macro's arguments.
        EXPECT_EQ((std::set<std::string>{"kx_up", "kx_probe_duration_seconds"}),
                  seriesOf(r.body))
            << target;
        EXPECT_EQ("0", samplesOf(r.body)["kx_up"]) << target;
    }
}

TEST(ExporterProbe, StalledSwitchIsDownAtItsDeadlineWhileOtherProbesGoOn) {
    Simulator sim({"-v"}, fabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    Exporter exporter({"--probe.timeout=2"});
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();

    // Needs a thread of its own, as the request blocks until the probe gives up. If an assertion
    // ends the test early, the future's destructor still waits for it, while exporter is alive
    // because it was declared before.
    auto stalled = std::async(std::launch::async, [&] { return exporter.get("/probe?target=127.0.0.5"); });
    // Without this wait the other probes might be over before the stalled one had begun, and the
    // test would prove nothing.
    ASSERT_TRUE(awaitStalledProbe(sim));
    for (int i = 0; i < 5; i++) {
        HttpReply other = exporter.get("/probe?target=127.0.0.2");
        EXPECT_EQ("1", samplesOf(other.body)["kx_up"]);
        EXPECT_LT(other.seconds, 1.0);
        // Waiting for zero seconds only asks: timeout means that the stalled probe is still under
        // way.
        EXPECT_EQ(std::future_status::timeout, stalled.wait_for(std::chrono::seconds(0)))
            << "the other probes should have ended first";
    }
    HttpReply r = stalled.get();
    EXPECT_EQ(200, r.status);
    EXPECT_EQ("0", samplesOf(r.body)["kx_up"]);
    // Two seconds were set; the bounds leave room for timing on both sides.
    EXPECT_GE(durationOf(r), 1.9);
    EXPECT_LE(durationOf(r), 2.5);

    // The scrape's own time-out, less half a second, bounds the probe as well.
    HttpReply lowered =
        exporter.get("/probe?target=127.0.0.5", {"X-Prometheus-Scrape-Timeout-Seconds: 1.5"});
    EXPECT_EQ("0", samplesOf(lowered.body)["kx_up"]);
    // 1.5 s less half a second leaves 1 s, which is below the 2 s of --probe.timeout and therefore
    // decides.
    EXPECT_GE(durationOf(lowered), 0.9);
    EXPECT_LE(durationOf(lowered), 1.4);
}

TEST(ExporterProbe, ProbeBeyondTheConcurrencyWaitsForAPlaceUntilItsDeadline) {
    Simulator sim({"-v"}, fabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    // With a single place, the one stalled probe is enough to keep every other probe waiting.
    Exporter exporter({"--probe.concurrency=1", "--probe.timeout=2"});
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();

    // Taken before the first probe starts, so that the time measured below covers all of its two
    // seconds.
    auto sent = std::chrono::steady_clock::now();
    auto first = std::async(std::launch::async, [&] { return exporter.get("/probe?target=127.0.0.5"); });
    ASSERT_TRUE(awaitStalledProbe(sim));
    // Half a second to live: no place comes free in time.
    HttpReply hasty = exporter.get("/probe?target=127.0.0.2", {"X-Prometheus-Scrape-Timeout-Seconds: 1"});
    // Finding no place is the exporter's own condition and says nothing about the switch, hence an
    // error status and not a kx_up of 0.
    EXPECT_EQ(503, hasty.status);
    EXPECT_EQ("too many probes at once (--probe.concurrency); try again\n", hasty.body);
    // The header's 1 s less half a second gives 0.5 s of waiting, well short of the 2 s after
    // which the place comes free.
    EXPECT_LT(hasty.seconds, 1.0);
    // Two seconds: the place comes free when the stalled probe gives up.
    HttpReply patient = exporter.get("/probe?target=127.0.0.2");
    // This probe's two seconds start later than those of the stalled one, so the place comes free
    // before its own deadline, and the switch then answers quickly.
    EXPECT_EQ("1", samplesOf(patient.body)["kx_up"]);
    // Shows that it did wait: it could not start before the stalled probe had used up its two
    // seconds.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 2.0);
    EXPECT_EQ("0", samplesOf(first.get().body)["kx_up"]);

    std::map<std::string, std::string> metrics = samplesOf(exporter.get("/metrics").body);
    // One for each of the three probes: hasty found no place, first ran into its deadline, patient
    // succeeded.
    EXPECT_EQ("1", metrics["kx_exporter_probes_total{result=\"busy\"}"]);
    EXPECT_EQ("1", metrics["kx_exporter_probes_total{result=\"failure\"}"]);
    EXPECT_EQ("1", metrics["kx_exporter_probes_total{result=\"success\"}"]);
}

TEST(ExporterProbe, BadRequestsGetTheirStatusAndTheExporterServesOn) {
    Simulator sim({}, fabric);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    Exporter exporter({"--targets.allow=127.0.0.0/30,10.0.0.1"});
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();
    const struct {
        // Method and path as they go on the wire; the loop adds the rest of the request.
        std::string request;
        int status;
        std::string reason;
    } cases[] = {
        {"GET /probe", 400, "missing parameter target"},
        {"GET /probe?target=", 400,
         "malformed target '': expected a host name or an IPv4 address"},
        {"GET /probe?target=a%20b", 400,
         "malformed target 'a b': expected a host name or an IPv4 address"},
        {"GET /probe?target=-x", 400,
         "malformed target '-x': expected a host name or an IPv4 address"},
        {"GET /probe?target=switch.invalid", 400, "cannot resolve target 'switch.invalid'"},
        {"GET /probe?target=127.0.0.2&module=snmp", 400, "unknown module 'snmp' (kx, jw)"},
        {"GET /probe?target=127.0.0.2&target=127.0.0.3", 400,
         "parameter target given more than once"},
        {"GET /probe?target=127.0.0.2&debug=true", 400,
         "unknown parameter 'debug' (target, module)"},
        {"GET /probe?target=127.0.0.5", 403,
         "target '127.0.0.5' is outside --targets.allow 127.0.0.0/30,10.0.0.1/32"},
        {"GET /nope", 404, "not found: /nope"},
        {"GET /probe?target=" + std::string(10000, 'a'), 414, "request line too long"},
        {"POST /probe", 405, "method POST not allowed; use GET"},
    };
    for (const auto &c : cases) {
        // Sent as raw text, so that the method and the overlong line reach the exporter exactly as
        // written.
        HttpReply r = httpExchange(EXPORTER_PORT, c.request + " HTTP/1.1\r\nHost: x\r\n"
                                                             "Connection: close\r\n\r\n");
        // Cut to 60 characters, as one of the requests is over 10000 long and would flood the
        // failure message.
        EXPECT_EQ(c.status, r.status) << c.request.substr(0, 60);
        EXPECT_EQ(c.reason + "\n", r.body) << c.request.substr(0, 60);
    }
    HttpReply badHeader =
        exporter.get("/probe?target=127.0.0.2", {"X-Prometheus-Scrape-Timeout-Seconds: soon"});
    // The target is good here, so only the header can be the reason.
    EXPECT_EQ(400, badHeader.status);
    EXPECT_EQ("bad X-Prometheus-Scrape-Timeout-Seconds header\n", badHeader.body);

    // Half a request, then silence: the exporter gives up on it after its read time-out
    // and serves others meanwhile.
    auto half = std::async(std::launch::async, [] { return httpExchange(EXPORTER_PORT, "GET /pro", 10000); });
    // Gives the half request time to arrive, so that the probe below really runs while the
    // exporter is holding it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ("1", samplesOf(exporter.get("/probe?target=127.0.0.2").body)["kx_up"]);
    HttpReply given = half.get();
    EXPECT_EQ(0, given.status);  // closed without an answer
    // The client would wait for 10 s, so an end before 8 s means that the exporter closed the
    // connection, not that the client gave up.
    EXPECT_GE(given.seconds, 4.0);
    EXPECT_LT(given.seconds, 8.0);

    std::map<std::string, std::string> metrics = samplesOf(exporter.get("/metrics").body);
    // Eight of the cases above end in 400, and the bad header is the ninth. The answers 404, 405
    // and 414 and the half request are not counted as invalid probes.
    EXPECT_EQ("9", metrics["kx_exporter_probes_total{result=\"invalid\"}"]);
    EXPECT_EQ("1", metrics["kx_exporter_probes_total{result=\"denied\"}"]);
    // The one probe made while the half request was pending.
    EXPECT_EQ("1", metrics["kx_exporter_probes_total{result=\"success\"}"]);
    EXPECT_TRUE(exporter.process.running());
}
