// Reading the command line into settings: the defaults, both spellings of a value, the
// forms of the listen address, and the settings every flag sets. (Refusals are pinned
// end to end, with their messages, in kxexporter_command_line_test.)
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "flags.h"

namespace {

// Takes words by value because argv needs writable characters that live through the call. The
// program name goes in first, as parsing expects it in argv[0], and before any pointer is taken,
// since growing the vector could move the strings.
bool parse(std::vector<std::string> words, Settings *settings, std::string *error) {
    words.insert(words.begin(), "kxexporter");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    return parseFlags((int)argv.size(), argv.data(), settings, error);
}

// inet_addr gives the address in network byte order, the form that holds() is asked with here.
int ipv4(const char *text) { return (int)inet_addr(text); }

}  // namespace

TEST(Flags, DefaultsAreThoseTheHelpShows) {
    Settings s;
    std::string error;
    ASSERT_TRUE(parse({}, &s, &error)) << error;
    EXPECT_EQ(Settings::Action::serve, s.action);
    EXPECT_EQ("", s.listenHost);
    EXPECT_EQ(9742, s.listenPort);
    EXPECT_EQ(10.0, s.probeTimeoutSeconds);
    EXPECT_EQ(32, s.probeConcurrency);
    EXPECT_EQ(60.0, s.discoveryIntervalSeconds);
    EXPECT_FALSE(s.notify);
    // Without --targets.allow every target is allowed.
    EXPECT_TRUE(s.allowedTargets.holdsEverything());
    std::string help = helpText();
    // Ties the help text to the values checked above, so a default can't change in one place only.
    for (const char *shown : {"Default: :9742.", "Default: 10.", "Default: 32.", "Default: 60."})
        EXPECT_NE(std::string::npos, help.find(shown)) << shown;
}

TEST(Flags, EveryFlagSetsItsSetting) {
    Settings s;
    std::string error;
    ASSERT_TRUE(parse({"--web.listen-address", "127.0.0.1:0", "--probe.timeout=2.5",
                       "--probe.concurrency", "8", "--discovery.interval=3600",
                       "--notify=0x8000,FF", "--targets.allow=10.1.0.0/16,127.0.0.2"},
                      &s, &error))
        << error;
    EXPECT_EQ("127.0.0.1", s.listenHost);
    EXPECT_EQ(0, s.listenPort);
    EXPECT_EQ(2.5, s.probeTimeoutSeconds);
    EXPECT_EQ(8, s.probeConcurrency);
    EXPECT_EQ(3600.0, s.discoveryIntervalSeconds);
    EXPECT_TRUE(s.notify);
    // The types are read as hexadecimal with or without 0x and in either case: FF gives 255.
    EXPECT_EQ(0x8000u, s.notifyTypes[0]);
    EXPECT_EQ(0xffu, s.notifyTypes[1]);
    EXPECT_EQ("10.1.0.0/16,127.0.0.2/32", s.allowedTargets.text());

    // The brackets separate the IPv6 address from the port and are not kept in listenHost.
    ASSERT_TRUE(parse({"--web.listen-address=[::1]:9100"}, &s, &error)) << error;
    EXPECT_EQ("::1", s.listenHost);
    EXPECT_EQ(9100, s.listenPort);
    ASSERT_TRUE(parse({"--version"}, &s, &error)) << error;
    EXPECT_EQ(Settings::Action::version, s.action);
}

TEST(Flags, AllowedTargetsHoldTheirBlocksOnly) {
    Settings s;
    std::string error;
    ASSERT_TRUE(parse({"--targets.allow=10.1.0.0/16,127.0.0.2,192.168.7.9/0"}, &s, &error));
    EXPECT_EQ("10.1.0.0/16,127.0.0.2/32,0.0.0.0/0", s.allowedTargets.text());
    // Parsing again into the same settings must replace the list: if the /0 block stayed, every
    // address below would be held.
    ASSERT_TRUE(parse({"--targets.allow=10.1.0.0/16,127.0.0.2"}, &s, &error));
    const struct {
        const char *address;
        bool held;
    } cases[] = {{"10.1.0.0", true},  {"10.1.255.255", true}, {"10.2.0.0", false},
                 {"127.0.0.2", true}, {"127.0.0.3", false},   {"9.1.0.0", false}};
    for (const auto &c : cases)
        EXPECT_EQ(c.held, s.allowedTargets.holds(ipv4(c.address))) << c.address;
}
