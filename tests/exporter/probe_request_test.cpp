// The probe's time-out: the setting, lowered by the scrape's own time-out less half a
// second (or half of it when that is shorter), and a header that is no number refused.
// (Every refusal of a request is pinned end to end in kxexporter_probe_test.)
#include <gtest/gtest.h>

#include "probe_request.h"

TEST(ProbeRequest, ScrapeTimeoutHeaderLowersTheSetting) {
    Settings settings;
    settings.probeTimeoutSeconds = 10;
    const struct {
        const char *header;
        int timeoutMs;  // 0: refused
    } cases[] = {
        {nullptr, 10000}, {"30", 10000}, {"10", 9500}, {"10.5", 10000}, {"1", 500},
        {"0.6", 300},     {"0.002", 1},  {"", 0},      {"-1", 0},        {"1e3", 0},
        {"soon", 0},      {"1.2.3", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header ? c.header : "(none)");
        int timeoutMs = 0;
        bool read = probeTimeout(settings, c.header, &timeoutMs);
        EXPECT_EQ(c.timeoutMs != 0, read);
        EXPECT_EQ(c.timeoutMs, read ? timeoutMs : 0);
    }
}
