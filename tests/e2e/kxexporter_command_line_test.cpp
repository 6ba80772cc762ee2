// kxexporter's command line: --help and --version, every wrong flag refused with a line
// naming it and the usage text, and wrong test-port settings or a port in use refused,
// before anything is started.
#include "exporter.h"

using namespace kxtest;

TEST(ExporterCommandLine, HelpAndVersion) {
    RunResult help = runProgram(binPath("kxexporter"), {"--help"});
    EXPECT_EQ(0, help.exitStatus);
    // Position 0 means that the output begins with this line, not merely that it contains it.
    EXPECT_EQ(0u, help.out.find("usage: kxexporter [flags]\n"));
    // The newlines around the flag make it stand alone on its line, indented by two blanks, so a
    // flag that is only part of a longer line does not count.
    for (const char *flag : {"--web.listen-address=[HOST]:PORT", "--probe.timeout=SECONDS",
                             "--probe.concurrency=N", "--discovery.interval=SECONDS",
                             "--notify=LOW,HIGH", "--targets.allow=CIDR[,CIDR...]", "--help",
                             "--version"})
        EXPECT_NE(std::string::npos, help.out.find("\n  " + std::string(flag) + "\n")) << flag;

    RunResult version = runProgram(binPath("kxexporter"), {"--version"});
    EXPECT_EQ(0, version.exitStatus);
    EXPECT_EQ(0u, version.out.find("kxexporter version "));

    Exporter exporter;
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();
    // "kxexporter version " is 19 characters long and the line ends in a newline, so 20 characters
    // are not part of the number: of a 23-character output, 3 remain. The length check above must
    // hold for this to make sense.
    std::string number = version.out.substr(19, version.out.size() - 20);
    // Ties the two places together: the version printed by --version has to be the one in the
    // label of the build metric.
    EXPECT_EQ("1", samplesOf(exporter.get("/metrics").body)
                       ["kx_exporter_build_info{version=\"" + number + "\"}"]);
}

TEST(ExporterCommandLine, WrongFlagsAreRefusedWithTheUsageText) {
    const struct {
        std::vector<std::string> args;
        const char *complaint;
    } cases[] = {
        {{"--probe.timeout=0"}, "bad --probe.timeout '0': expected seconds from 0.1 to 3600"},
        {{"--probe.timeout=1e3"}, "bad --probe.timeout '1e3': expected seconds from 0.1 to 3600"},
        {{"--probe.timeout"}, "--probe.timeout needs a value: SECONDS"},
        {{"--probe.concurrency=0"},
         "bad --probe.concurrency '0': expected a number of probes from 1 to 1024"},
        {{"--discovery.interval=-5"},
         "bad --discovery.interval '-5': expected seconds from 1 to 86400"},
        {{"--web.listen-address=9742"}, "bad --web.listen-address '9742': expected [HOST]:PORT"},
        {{"--web.listen-address=:70000"},
         "bad --web.listen-address ':70000': expected [HOST]:PORT"},
        {{"--notify=8000"}, "bad --notify '8000': expected LOW,HIGH: two hexadecimal masks of "
                            "trap types 1-32 and 33-64"},
        {{"--notify=0,0"},
         "bad --notify '0,0': selects no trap type; leave --notify out to receive none"},
        {{"--targets.allow=10.0.0.0/33"},
         "bad --targets.allow '10.0.0.0/33': bad address block '10.0.0.0/33': expected a.b.c.d "
         "or a.b.c.d/n"},
        {{"--targets.allow=10.0.0.1,"},
         "bad --targets.allow '10.0.0.1,': bad address block '': expected a.b.c.d or a.b.c.d/n"},
        {{"--probe.timeout=2", "--probe.timeout=3"}, "--probe.timeout given twice"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--web.telemetry-path=/x"}, "unknown flag --web.telemetry-path"},
        {{"-h"}, "unexpected argument '-h'"},
        {{"127.0.0.2"}, "unexpected argument '127.0.0.2'"},
    };
    // Taken from --help, so a new wording of the usage text needs no change here; HelpAndVersion
    // checks its content.
    std::string usage = runProgram(binPath("kxexporter"), {"--help"}).out;
    for (const auto &c : cases) {
        RunResult r = runProgram(binPath("kxexporter"), c.args);
        EXPECT_EQ(1, r.exitStatus) << c.complaint;
        EXPECT_EQ("", r.out);
        // The whole of standard error is compared, so exactly one complaint may precede the usage
        // text.
        EXPECT_EQ("kxexporter: " + std::string(c.complaint) + "\n" + usage, r.err);
    }
}

TEST(ExporterCommandLine, WrongTestPortSettingsStopItAtStart) {
    // The settings come from the environment; "short" has 5 bytes, not 41, and "soon" is no
    // number.
    const struct {
        const char *env;
        const char *complaint;
    } cases[] = {
        {"KX_TEST_KEY=short", "KX_TEST_KEY must be exactly 41 bytes long; nothing was sent"},
        {"KX_TEST_TIMEOUT=soon", "KX_TEST_TIMEOUT must be a whole number of seconds from 0 to "
                                 "86400"},
    };
    for (const auto &c : cases) {
        RunOptions options;
        options.env = {c.env};
        RunResult r = runProgram(binPath("kxexporter"), {}, options);
        EXPECT_EQ(1, r.exitStatus) << c.env;
        // No usage text follows here, unlike after a wrong flag.
        EXPECT_EQ("kxexporter: " + std::string(c.complaint) + "\n", r.err) << c.env;
    }
}

TEST(ExporterCommandLine, PortInUseIsNamed) {
    // Has to live until the second run has ended, since it holds the port. Both use the default
    // listen address, whose empty host is why the message says :9742.
    Exporter first;
    ASSERT_TRUE(first.ready()) << first.process.errors();
    RunResult second = runProgram(binPath("kxexporter"), {});
    EXPECT_EQ(1, second.exitStatus);
    EXPECT_EQ("kxexporter: cannot listen on :9742: Address already in use\n", second.err);
}
