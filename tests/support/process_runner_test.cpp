// Tests of the process runner and the simulator launcher, with /bin/sh stand-ins.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "process_runner.h"
#include "simulator.h"
#include "temp_dir.h"

using namespace kxtest;

namespace {

// Runs script as the argument of sh -c, so one string can hold several commands, traps and
// background jobs, and the result describes the shell that ran them.
RunResult shell(const std::string &script, const RunOptions &options = RunOptions()) {
    return runProgram("/bin/sh", {"-c", script}, options);
}

TEST(ProcessRunner, CapturesBothStreamsAndTheExitStatus) {
    RunResult r = shell("echo out; echo err >&2; exit 3");
    EXPECT_EQ("out\n", r.out);
    EXPECT_EQ("err\n", r.err);
    EXPECT_EQ(3, r.exitStatus);
    EXPECT_EQ(0, r.signal);
    EXPECT_FALSE(r.timedOut);
}

TEST(ProcessRunner, AddsEnvironmentEntries) {
    RunOptions options;
    // HOME is normally inherited already, so this entry checks that an added value replaces the
    // old one, while KX_PROBE checks a new name.
    options.env = {"KX_PROBE=42", "HOME=/nowhere"};
    EXPECT_EQ("42 /nowhere\n", shell("echo $KX_PROBE $HOME", options).out);
}

TEST(ProcessRunner, SendsTheSignalAfterTheDelay) {
    RunOptions options;
    options.signal = SIGINT;
    options.signalAfterMs = 100;
    // A shell runs a trap only once its foreground command has ended. Sleeping in steps of 10 ms
    // lets the handler run soon after the signal, where one long sleep could hold it back.
    RunResult r = shell("trap 'echo interrupted; exit 5' INT; echo started; "
                        "while :; do sleep 0.01; done", options);
    EXPECT_EQ("started\ninterrupted\n", r.out);
    EXPECT_EQ(5, r.exitStatus);
}

TEST(ProcessRunner, ReportsTheSignalThatEndedTheProgram) {
    // $$ is the shell's own process id, so the program itself dies of the signal and leaves no
    // exit status to report.
    RunResult r = shell("kill -TERM $$");
    EXPECT_EQ(-1, r.exitStatus);
    EXPECT_EQ(SIGTERM, r.signal);
}

TEST(ProcessRunner, UnknownProgramExits127) {
    RunResult r = runProgram("/nonexistent/program", {});
    EXPECT_EQ(127, r.exitStatus);
    EXPECT_EQ("cannot execute the program\n", r.err);
}

// Whether process pid has ended: it is gone, or a zombie waiting for its new parent.
bool ended(pid_t pid) {
    // A killed orphan vanishes only after its new parent has reaped it, so the check polls: 100
    // tries 10 ms apart, about a second in all.
    for (int tries = 0; tries < 100; tries++) {
        std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // last ") " is the one to find. In "123 (sleep) Z 1" it is at index 10, and the state
        // letter at index 12.
        size_t state = stat.rfind(") ");
        if (stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z'))
            return true;
        usleep(10 * 1000);
    }
    return false;
}

TEST(ProcessRunner, HangFailsAndLeavesNothingRunning) {
    RunOptions options;
    options.timeoutMs = 300;
    RunResult r;
    // The script prints the background sleep's process id and then waits for it, so shell and
    // child both outlast the 300 ms. The macro absorbs the expected failure and fails the test if
    // it does not occur; r is declared outside so that its value can be checked afterwards.
    EXPECT_NONFATAL_FAILURE(r = shell("sleep 30 & echo $!; wait", options),
                            "still ran after 300 ms and was killed");
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(SIGKILL, r.signal);
    pid_t sleeper = (pid_t)atoi(r.out.c_str());
    // atoi gives 0 when nothing was printed, and no such process exists under /proc, so going on
    // could pass without checking anything.
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(ended(sleeper));  // the program's own child went with it
}

// ---- The simulator launcher, against stand-ins for swsim --------------------------------

class SimulatorLauncher : public testing::Test {
protected:
    // A stand-in script for swsim, made executable.
    std::string standIn(const std::string &body) {
        std::string path = dir.path("swsim-" + std::to_string(++made));
        writeFile(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }
    SimulatorSetup setupFor(const std::string &program) {
        SimulatorSetup setup;
        setup.program = program;
        setup.options = {"-s", "127.0.0.2"};
        return setup;
    }
    TempDir dir;
    int made = 0;
};

TEST_F(SimulatorLauncher, WaitsForTheReadyLineAndStopsWithSigterm) {
    // The empty for loop leaves the last argument in $last, and cat prints that file, the
    // scenario. The pause before the ready line makes the launcher really wait for it.
    SimulatorSetup setup = setupFor(standIn(
        "trap 'echo terminated; exit 0' TERM\n"
        "echo \"args: $*\"\n"
        "for last; do :; done\n"
        "cat \"$last\"\n"
        "sleep 0.1\n"
        "echo 'swsim ready: 2 switches'\n"
        "while :; do sleep 0.01; done\n"));
    setup.scenario = "switch 127.0.0.2\n";
    Simulator sim(setup);
    ASSERT_TRUE(sim.ready()) << sim.errors();
    EXPECT_EQ(2, sim.switches());
    struct stat record;
    EXPECT_EQ(0, stat(sim.recordDir().c_str(), &record));
    std::string firstLine = sim.output().substr(0, sim.output().find('\n'));
    // Position 0 ties the match to the start of the line: the set-up's own options come first,
    // then --record with its directory, then a path under /tmp.
    EXPECT_EQ(0u, firstLine.find("args: -s 127.0.0.2 --record " + sim.recordDir() + " /tmp/"))
        << firstLine;
    EXPECT_NE(std::string::npos, sim.output().find("\nswitch 127.0.0.2\nswsim ready"));
    EXPECT_EQ(0, sim.stop());
    EXPECT_NE(std::string::npos, sim.output().find("terminated\n"));
}

TEST_F(SimulatorLauncher, SetupErrorEndsTheWaitAtOnce) {
    SimulatorSetup setup = setupFor(standIn("echo 'swsim: bad option -x' >&2\nexit 1\n"));
    setup.readyTimeoutMs = 60000;  // the exit must end the wait, not this
    Simulator sim(setup);
    EXPECT_FALSE(sim.ready());
    EXPECT_EQ("swsim: bad option -x\n", sim.errors());
    EXPECT_EQ(1, sim.stop());
}

TEST_F(SimulatorLauncher, NoReadyLineWithinTheLimitIsNotReady) {
    // This line resembles the ready line but has no switch count, so it must not be accepted. With
    // exec the sleep takes the shell's place and receives SIGTERM itself.
    SimulatorSetup setup = setupFor(standIn("echo 'swsim ready: soon'\nexec sleep 30\n"));
    setup.readyTimeoutMs = 200;
    Simulator sim(setup);
    EXPECT_FALSE(sim.ready());
    EXPECT_EQ(-1, sim.stop());  // SIGTERM ends the sleep
}

TEST_F(SimulatorLauncher, SimulatorIgnoringSigtermIsKilledAndFails) {
    // The signal is ignored before the ready line is printed, so SIGTERM from stop() cannot arrive
    // while it would still end the script.
    SimulatorSetup setup = setupFor(standIn(
        "trap '' TERM\necho 'swsim ready: 1 switches'\nwhile :; do sleep 0.01; done\n"));
    setup.stopTimeoutMs = 200;
    Simulator sim(setup);
    ASSERT_TRUE(sim.ready());
    EXPECT_NONFATAL_FAILURE(sim.stop(), "did not end within 200 ms of SIGTERM and was killed");
}

}  // namespace
