// The test port of one emulated switch.
#include "TestPortService.h"

#include "Log.h"
#include "TestPortSession.h"
#include "kx_defines.h"

namespace swsim {

// Listens on one switch's test port and hands accepted connections to the pool as TestPortSession
// objects. A session that carries out a reboot calls back into rebooted(), which restarts the
// switch's state, closes the listener and sets a timer for comeBackUp() to open it again.
TestPortService::TestPortService(ServiceContext &context, Switch &sw)
    : context_(context),
      sw_(sw),
      listener_(context.loop, sw.address(), KX_TEST_PORT,
                [this](int fd, const std::string &peer) { accepted(fd, peer); }) {}

bool TestPortService::start(std::string *error) {
    const Fault *fault = sw_.faults(testPortService).beforeRequest();
    if (fault != nullptr && fault->kind == FaultKind::refuse)
        return true;  // never listened on: connections are refused
    return listener_.open(error);
}

void TestPortService::accepted(int fd, const std::string &peer) {
    // Numbers start at 1 and are shared by the log label and the record file.
    int sequence = ++connections_;
    std::string label = sw_.name() + " " + testPortService + " #" + std::to_string(sequence);
    int recordFd = context_.recorder.open(sw_.name(), testPortService, sequence);
    Log::event("%s connected from %s", label.c_str(), peer.c_str());
    context_.pool.adopt(std::unique_ptr<Connection>(new TestPortSession(
        context_.loop, fd, label, recordFd, sw_, context_.testKey, [this] { rebooted(); })));
}

void TestPortService::rebooted() {
    sw_.reboot();
    int downtime = sw_.rebootDowntime();
    Log::event("%s rebooting, down for %d s", sw_.name().c_str(), downtime);
    if (downtime <= 0)
        return;
    // Only the listener closes. The session that asked for the reboot stays open and can still
    // send its reply.
    listener_.close();
    // A timer left from an earlier reboot would otherwise open the port in the middle of the new
    // downtime.
    context_.loop.cancel(downtime_);
    downtime_ = context_.loop.after(std::chrono::seconds(downtime), [this] { comeBackUp(); });
}

void TestPortService::comeBackUp() {
    downtime_ = 0;
    std::string error;
    if (!listener_.open(&error)) {
        Log::error("%s; trying again in a second", error.c_str());
        // Repeats each second until the port can be opened.
        downtime_ = context_.loop.after(std::chrono::seconds(1), [this] { comeBackUp(); });
        return;
    }
    Log::event("%s %s up again", sw_.name().c_str(), testPortService);
}

}  // namespace swsim
