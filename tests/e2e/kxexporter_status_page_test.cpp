// The status page in a real browser: headless chromium renders / after the exporter's
// rollcall and a probe of every simulated switch; the table read from the rendered page
// holds each switch with its latest probe (up or down, uptime, version, the port with the
// most bad packets). A screenshot of the page stays in the build tree
// (tests/artifacts/kxexporter_status_page.png).
#include <sys/stat.h>

#include <regex>

#include "exporter.h"

using namespace kxtest;

namespace {

const char *const chromium = "/usr/bin/chromium";

// Runs headless chromium on the status page with a fresh profile; what it printed.
RunResult browse(const std::vector<std::string> &what) {
    TempDir profile;
    std::vector<std::string> args = {
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-dev-shm-usage", "--user-data-dir=" + profile.path()};
    args.insert(args.end(), what.begin(), what.end());
    args.push_back("http://127.0.0.1:9742/");
    return runProgram(chromium, args, [&] {
        RunOptions options = limitedTo(60000);
        options.env = {"HOME=" + profile.path()};
        return options;
    }());
}

// The rows of the switch table: the text of each cell, tags taken out.
std::vector<std::vector<std::string>> tableRows(const std::string &dom) {
    static const std::regex row("<tr data-switch=\"[^\"]*\">([\\s\\S]*?)</tr>");
    static const std::regex cell("<td[^>]*>([\\s\\S]*?)</td>");
    static const std::regex tag("<[^>]*>");
    std::vector<std::vector<std::string>> rows;
    for (std::sregex_iterator r(dom.begin(), dom.end(), row), end; r != end; ++r) {
        std::string cells = (*r)[1].str();
        std::vector<std::string> texts;
        for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c)
            texts.push_back(std::regex_replace((*c)[1].str(), tag, ""));
        rows.push_back(texts);
    }
    return rows;
}

}  // namespace

TEST(ExporterStatusPage, BrowserShowsEverySwitchWithItsLatestProbe) {
    if (access(chromium, X_OK) != 0)
        GTEST_SKIP() << chromium << " is not installed (Debian package chromium)";
    Simulator sim({}, "switch 127.0.0.2\nuptime 111 frozen\nversion KX 4.2 <beta>\nbad 3 50\n"
                      "bad 5 7\n"
                      "switch 127.0.0.3\nuptime 222 frozen\n"
                      "switch 127.0.0.4\nfault test-port stall\n");
    ASSERT_TRUE(sim.ready()) << sim.errors();
    Exporter exporter({"--probe.timeout=1"});
    ASSERT_TRUE(exporter.ready()) << exporter.process.errors();
    ASSERT_TRUE(awaitRollcall(exporter)) << exporter.process.errors();
    for (const char *target : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        EXPECT_EQ(200, exporter.get(std::string("/probe?target=") + target).status);

    RunResult page = browse({"--dump-dom"});
    ASSERT_EQ(0, page.exitStatus) << page.err;
    std::vector<std::vector<std::string>> rows = tableRows(page.out);
    ASSERT_EQ(3u, rows.size()) << page.out;
    for (auto &row : rows) {
        ASSERT_EQ(7u, row.size());
        EXPECT_TRUE(std::regex_match(row[6], std::regex("[0-9]+ s ago"))) << row[6];
        row.pop_back();  // the age of the probe
    }
    EXPECT_EQ((std::vector<std::string>{"127.0.0.2", "02:00:7f:00:00:02", "up", "111 s",
                                        "KX 4.2 &lt;beta&gt;", "port 3: 50"}),
              rows[0]);
    EXPECT_EQ((std::vector<std::string>{"127.0.0.3", "02:00:7f:00:00:03", "up", "222 s",
                                        "KX switch firmware 1.0 (swsim 127.0.0.3)", "none"}),
              rows[1]);
    EXPECT_EQ((std::vector<std::string>{"127.0.0.4", "-", "down", "-", "-", "-"}), rows[2]);

    std::string artifacts = std::string(KX_BIN_DIR) + "/../tests/artifacts";
    mkdir(artifacts.c_str(), 0755);
    std::string screenshot = artifacts + "/kxexporter_status_page.png";
    unlink(screenshot.c_str());
    RunResult shot = browse({"--window-size=1280,720", "--screenshot=" + screenshot});
    EXPECT_EQ(0, shot.exitStatus) << shot.err;
    EXPECT_EQ(0u, readFile(screenshot).find("\x89PNG\r\n\x1a\n")) << "no screenshot: " << shot.err;
}
