// The package's install rule puts the dissector where this machine's Wireshark loads
// Lua plugins, and Wireshark loads it from there as a plugin (no -X option).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../e2e/e2e.h"
#include "process_runner.h"
#include "temp_dir.h"

using namespace kxtest;

namespace {

// The directory a line "<name>:\t<directory>" of `tshark -G folders` names.
std::string folder(const std::string &folders, const std::string &name) {
    for (const std::string &line : linesOf(folders))
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(line.find('/'));
    return "";
}

TEST(DissectorInstall, ThePackageInstallsAPluginThatTsharkLoads) {
    std::string tshark = installedPath("tshark"), cmake = installedPath("cmake");
    if (tshark.empty() || cmake.empty())
        GTEST_SKIP() << "not installed: tshark or cmake (Debian packages tshark, cmake)";
    TempDir prefix, home;
    RunOptions inHome = limitedTo(60000);
    inHome.env = {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path("config")};
    RunResult folders = runProgram(tshark, {"-G", "folders"}, inHome);
    std::string global = folder(folders.out, "Global Lua Plugins");
    ASSERT_EQ(0u, global.find("/usr/")) << folders.out;

    RunResult install = runProgram(cmake, {"--install", std::string(KX_BIN_DIR) + "/..",
                                           "--prefix", prefix.path()},
                                   limitedTo(60000));
    ASSERT_EQ(0, install.exitStatus) << install.out << install.err;
    std::string installed = prefix.path() + global.substr(4) + "/kx.lua";
    EXPECT_EQ(readFile(std::string(KX_SOURCE_DIR) + "/wireshark/kx.lua"), readFile(installed))
        << installed;

    // The user's own Lua plugin directory, here the installed one, is loaded the same way.
    std::string personal = folder(folders.out, "Personal Lua Plugins");
    ASSERT_EQ(0u, personal.find(home.path())) << folders.out;
    ASSERT_EQ(0, system(("mkdir -p " + personal + " && rmdir " + personal).c_str()));
    ASSERT_EQ(0, symlink((prefix.path() + global.substr(4)).c_str(), personal.c_str()));
    RunResult protocols = runProgram(tshark, {"-G", "protocols"}, inHome);
    for (const char *protocol : {"kxtest", "kxrollcall", "kxnotify", "kxflash", "kxmcu"})
        EXPECT_NE(std::string::npos, protocols.out.find(std::string("\t") + protocol + "\n"))
            << protocol << "\n" << protocols.err;
}

}  // namespace
