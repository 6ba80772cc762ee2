// Running tshark and editcap on captures.
#include "tshark.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kxtest {

namespace {

// Builds tshark command lines, runs them and turns the output into values that a test can compare.
// fields(), text() and failures() go through run(), which adds the dissector script, the private
// profile and the time limit and expects exit status 0. The first two also expect no complaint on
// standard error, while failures() returns complaints as part of its result. corrupted() runs
// editcap directly and puts its copy in the profile directory, so the copy lasts only as long as
// the Tshark object.
const std::string DISSECTOR = std::string(KX_SOURCE_DIR) + "/wireshark/kx.lua";
// tshark says so on standard error whenever it runs as root; that line is no failure.
const std::string ROOT_WARNING =
    "Running as user \"root\" and group \"root\". This could be dangerous.";
const int DECODE_LIMIT_MS = 180000;

std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    // The rest after the last separator is added even when empty, so n separators give n + 1
    // parts: "a\t\tb" becomes "a", "" and "b". This keeps the cells in step with the fields asked
    // for.
    parts.push_back(text.substr(start));
    return parts;
}

// What tshark said on standard error besides the root warning.
std::string complaints(const std::string &err) {
    std::string said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != ROOT_WARNING)
            said += line + "\n";
    return said;
}

}  // namespace

std::string Tshark::missingPrograms() {
    std::string missing;
    for (const char *program : {"tshark", "editcap", "tcpdump"})
        if (installedPath(program).empty())
            missing += std::string(missing.empty() ? "" : " ") + program;
    return missing;
}

RunResult Tshark::run(const std::vector<std::string> &args) {
    std::vector<std::string> all = {"-X", "lua_script:" + DISSECTOR};
    all.insert(all.end(), args.begin(), args.end());
    RunOptions options;
    // Settings may be looked up under either variable, so both lead into the temporary directory.
    options.env = {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path("config")};
    options.timeoutMs = DECODE_LIMIT_MS;
    RunResult r = runProgram(installedPath("tshark"), all, options);
    // A failed run is reported but its result is still returned, so callers go on with whatever
    // output there is.
    EXPECT_EQ(0, r.exitStatus) << r.err;
    return r;
}

Rows Tshark::fields(const std::string &capture, const std::string &filter,
                    const std::vector<std::string> &fields,
                    const std::vector<std::string> &options) {
    // occurrence=a asks for every value of a field and the aggregator joins them with '|'. The
    // separator between fields is left at tshark's default, a tab, on which the split below
    // relies.
    std::vector<std::string> args = {"-r", capture, "-Y", filter, "-T", "fields",
                                     "-E", "aggregator=|", "-E", "occurrence=a"};
    for (const std::string &field : fields) {
        args.push_back("-e");
        args.push_back(field);
    }
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = run(args);
    EXPECT_EQ("", complaints(r.err));
    Rows rows;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(split(line, '\t'));
    return rows;
}

std::string Tshark::text(const std::string &capture, const std::string &filter,
                         const std::vector<std::string> &options) {
    std::vector<std::string> args = {"-r", capture, "-Y", filter};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = run(args);
    EXPECT_EQ("", complaints(r.err));
    return r.out;
}

std::string Tshark::failures(const std::string &capture) {
    // Two passes, as Wireshark dissects: frames are dissected again once all were seen.
    RunResult r = run({"-r", capture, "-2", "-Y", "_ws.lua.error || _ws.malformed", "-T", "fields",
                       "-e", "frame.number", "-e", "_ws.lua.error", "-e", "_ws.malformed",
                       "-e", "_ws.expert.message"});
    // An exception in another protocol (a TCP header corrupted on purpose) is none of
    // the dissector's doing; one in a kx protocol is, as is every Lua error.
    std::string failed;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells = split(line, '\t');
        // Cells stand in the order of the -e options: frame number, Lua error, malformed text,
        // expert message. The size is tested first because the indexes go up to 3.
        if (cells.size() == 4 && (!cells[1].empty() || cells[2].find("Malformed Packet: KX") != std::string::npos))
            failed += "frame " + cells[0] + ": " + cells[2] + " " + cells[3] + "\n";
    }
    // Complaints are added even when no frame failed, so a problem that shows only on standard
    // error still makes the result non-empty.
    return failed + complaints(r.err);
}

std::string Tshark::corrupted(const std::string &capture, int seed, double probability,
                              int offset) {
    // The name holds only seed and offset: a second call with the same two writes to the same
    // path, whatever its capture or probability.
    std::string copy = home.path("corrupted-" + std::to_string(seed) + "-" +
                                 std::to_string(offset) + ".pcap");
    RunResult r = runProgram(installedPath("editcap"),
                             {"-E", std::to_string(probability), "--seed", std::to_string(seed),
                              "-o", std::to_string(offset), capture, copy});
    EXPECT_EQ(0, r.exitStatus) << r.out << r.err;
    return copy;
}

}  // namespace kxtest
