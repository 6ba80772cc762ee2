// Decodes captures with tshark and the Wireshark dissector of this source tree
// (wireshark/kx.lua, loaded with -X lua_script:), in a profile of its own.
//
//   Tshark tshark;
//   auto rows = tshark.fields(capture, "kxtest.uptime", {"frame.number", "kxtest.uptime"});
//   EXPECT_EQ("86400", rows.at(0).at(1));
//   EXPECT_EQ("", tshark.failures(capture));
//
// A cell holds every value the frame has of its field, joined by '|'.
#ifndef KXTEST_TSHARK_H
#define KXTEST_TSHARK_H

#include <string>
#include <vector>

#include "process_runner.h"
#include "temp_dir.h"

namespace kxtest {

using Rows = std::vector<std::vector<std::string>>;

class Tshark {
public:
    // The names of the programs the dissector tests need that are not installed
    // (tshark, editcap, tcpdump), blank-separated; "" when all are.
    static std::string missingPrograms();

    // One row per frame that passes the display filter, one cell per field.
    Rows fields(const std::string &capture, const std::string &filter,
                const std::vector<std::string> &fields,
                const std::vector<std::string> &options = {});

    // tshark's text output of the frames that pass the filter, with options such as -V.
    std::string text(const std::string &capture, const std::string &filter,
                     const std::vector<std::string> &options = {});

    // What went wrong when the capture was decoded in two passes: the frames with a Lua
    // error or an exception in a kx protocol, and anything tshark said on standard
    // error; "" when nothing did.
    std::string failures(const std::string &capture);

    // A copy of the capture in which each byte from offset on is changed at random with
    // the given probability (editcap -E), repeatably for one seed.
    std::string corrupted(const std::string &capture, int seed, double probability, int offset);

private:
    RunResult run(const std::vector<std::string> &args);

    TempDir home;  // the profile: no preference or plugin of the user's
};

}  // namespace kxtest

#endif
