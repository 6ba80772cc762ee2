// The test port of one emulated switch.
#include "TestPortService.h"

#include "Log.h"
#include "TestPortSession.h"
#include "kx_defines.h"

namespace swsim {

// Gives each connection a session with a callback for reboots: it restarts the switch's uptime,
// closes the listener for the configured downtime and leaves a timer to open it again. downtime_
// holds the one timer used for both the downtime and the retries, so at most one reopening is
// pending.
TestPortService::TestPortService(ServiceContext &context, Switch &sw)
    : TcpService(context, sw, testPortService, KX_TEST_PORT) {}

Connection *TestPortService::makeSession(int fd, const std::string &label, int recordFd) {
    return new TestPortSession(context_.loop, fd, label, recordFd, sw_, context_.testKey,
                               [this] { rebooted(); });
}

void TestPortService::rebooted() {
    sw_.reboot();
    int downtime = sw_.rebootDowntime();
    Log::event("%s rebooting, down for %d s", sw_.name().c_str(), downtime);
    if (downtime <= 0)
        return;
    listener_.close();
    // A further reboot during the downtime replaces the pending timer, so the wait starts over; id
    // 0 is never handed out, so cancelling it does nothing.
    context_.loop.cancel(downtime_);
    downtime_ = context_.loop.after(std::chrono::seconds(downtime), [this] { comeBackUp(); });
}

void TestPortService::comeBackUp() {
    downtime_ = 0;
    std::string error;
    if (!listener_.open(&error)) {
        Log::error("%s; trying again in a second", error.c_str());
        downtime_ = context_.loop.after(std::chrono::seconds(1), [this] { comeBackUp(); });
        return;
    }
    Log::event("%s %s up again", sw_.name().c_str(), testPortService);
}

}  // namespace swsim
