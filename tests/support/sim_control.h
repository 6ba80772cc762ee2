// A swsim run with its control channel, for tests that act on running switches: trigger
// notifications, change jw bad-route counts, look at a switch's notification
// registration (the commands are those of `swsim --tell`, see sim/README.md).
//
//   ControlledSimulator fabric({"-s", "127.0.0.2"});
//   ASSERT_TRUE(fabric.sim().ready()) << fabric.sim().errors();
//   EXPECT_EQ("ok sent 1", fabric.tell("notify 127.0.0.2 16"));
#ifndef KXTEST_SIM_CONTROL_H
#define KXTEST_SIM_CONTROL_H

#include <string>
#include <vector>

#include "simulator.h"
#include "temp_dir.h"

namespace kxtest {

class ControlledSimulator {
public:
    explicit ControlledSimulator(const std::vector<std::string> &options,
                                 const std::string &scenario = "");

    Simulator &sim() { return simulator; }
    const std::string &controlPath() const { return path; }

    // Runs one command through `swsim --tell`; its reply line without the newline ("" and
    // a test failure when there is none).
    std::string tell(const std::string &command) const;

    // Asks "registration ADDRESS" until the switch holds one (at most limitMs); the last
    // reply, "ok none" if the switch was never registered.
    std::string awaitRegistration(const std::string &address, int limitMs = 5000) const;

private:
    static std::vector<std::string> withControl(std::vector<std::string> options,
                                                const std::string &path);

    TempDir dir;
    std::string path;
    Simulator simulator;
};

}  // namespace kxtest

#endif
