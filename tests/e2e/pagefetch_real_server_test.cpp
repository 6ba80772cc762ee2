// pagefetch's form against a web server we did not write: busybox httpd, run inside the
// test's private network, passes the POST to a CGI script that echoes what it received.
// The test is skipped (with the reason) when busybox or its httpd is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "kx_net.h"
#include "process_runner.h"
#include "scripted_peer.h"
#include "temp_dir.h"

using namespace kxtest;

namespace {

const char *SERVER = "127.0.0.5";

// The CGI answer: the method, the length header as the server passed it on, the body.
const char *ECHO_SCRIPT =
    "#!/bin/sh\n"
    "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
    "printf 'method %s\\nlength %s\\nbody ' \"$REQUEST_METHOD\" \"$CONTENT_LENGTH\"\n"
    "head -c \"$CONTENT_LENGTH\"\n"
    "printf '\\nend\\n'\n";

std::string findBusybox() {
    for (const char *dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        std::string path = std::string(dir) + "/busybox";
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

// Whether a TCP connection to address:port is taken.
bool accepts(const char *address, int port) {
    const char *failedStep;
    int fd = kx_connect(ipv4(address), port, &failedStep);
    if (fd > 0)
        close(fd);
    return fd > 0;
}

TEST(PagefetchRealServer, PostReachesBusyboxHttpdWellFormed) {
    std::string busybox = findBusybox();
    if (busybox.empty())
        GTEST_SKIP() << "busybox is not installed (Debian package busybox); skipping the "
                        "POST against a third-party web server";
    RunResult probe = runProgram(busybox, {"httpd", "--help"});
    if (probe.err.find("Listen for incoming HTTP") == std::string::npos)
        GTEST_SKIP() << "this busybox has no httpd applet";

    TempDir www;
    ASSERT_EQ(0, mkdir(www.path("cgi-bin").c_str(), 0755));
    std::string script = www.path("cgi-bin/echo");
    ASSERT_TRUE(writeFile(script, ECHO_SCRIPT));
    ASSERT_EQ(0, chmod(script.c_str(), 0755));

    ChildProcess httpd;
    ASSERT_TRUE(httpd.start(busybox, {"httpd", "-f", "-p", std::string(SERVER) + ":80",
                                      "-h", www.path()},
                            {}, www.path("httpd.out"), www.path("httpd.err")));
    for (int i = 0; i < 100 && !accepts(SERVER, 80) && httpd.running(); i++)
        usleep(20000);
    ASSERT_TRUE(accepts(SERVER, 80)) << readFile(www.path("httpd.err"));

    RunResult r = runProgram(binPath("pagefetch"),
                             {SERVER, "/cgi-bin/echo", "reboot", "on", "change", "all"});
    EXPECT_EQ(0, r.exitStatus) << r.out;
    EXPECT_EQ(0u, r.out.find("HTTP/1.")) << r.out;
    const std::string echoed = "\nmethod\nPOST\nlength\n20\nbody\nreboot=on&change=all\nend\n";
    EXPECT_NE(std::string::npos, r.out.find(echoed)) << r.out;
    EXPECT_EQ(r.out.size() - echoed.size(), r.out.rfind(echoed)) << r.out;
    httpd.killGroup();
}

}  // namespace
