// Probing one switch.
#include "probe.h"

#include <algorithm>
#include <chrono>

#include "kx_TestClient.h"
#include "kx_net.h"
#include "library_reports.h"

namespace {

// Both halves become unsigned before they are joined. A low half held as a negative int would
// otherwise be sign-extended and set all the upper bits. High 1 and low 5 give 4294967296 + 5 =
// 4294967301.
uint64_t counterValue(const kx_int64 &counter) {
    return (uint64_t)(uint32_t)counter.high.get() << 32 | (uint32_t)counter.low.get();
}

// Runs the requests of one probe in order until one fails.
class ProbeSteps {
public:
    ProbeSteps(int address, int timeoutMs, ProbeResult *result) : result_(result) {
        client_.setDeadline(timeoutMs);
        // Opening counts as the first step: if it fails, every later step is skipped and the
        // failure text is that of the opening.
        step([&] { return client_.open(address) == 1; });
    }

    kx_TestClient &client() { return client_; }

    // One request: it failed when it says so or the library reported anything.
    template <class Request>
    void step(Request request) {
        // Failure is final for the probe, so callers may queue further steps without checking in
        // between.
        if (failed_)
            return;
        // Emptied before the request, so that a report left by earlier work on this thread is not
        // taken for a failure of this one.
        takeReports();
        bool answered = request();
        std::vector<std::string> reports = takeReports();
        // Requests whose return value cannot show an error simply return true; for them a report
        // is the only sign of failure.
        if (answered && reports.empty())
            return;
        failed_ = true;
        result_->failure = reports.empty() ? "no answer" : joinedReports(reports);
    }

    bool failed() const { return failed_; }

private:
    kx_TestClient client_;
    ProbeResult *result_;
    bool failed_ = false;
};

// Card type and build date, when the version text holds them; the helpers' complaints
// about a text without them are no failure of the switch.
void readFirmwareText(ProbeResult *r) {
    char type[KX_FIRMWARE_TEXT_SIZE], date[KX_FIRMWARE_TEXT_SIZE];
    // Also runs when the version request failed; the text is then empty.
    if (kx_TestClient::firmwareGetType(r->version.c_str(), type) != nullptr)
        r->cardType = type;
    if (kx_TestClient::firmwareGetDate(r->version.c_str(), date) != nullptr)
        r->compiled = date;
    takeReports();
}

void readIdentity(ProbeSteps &steps, ProbeResult *r) {
    kx_TestClient &client = steps.client();
    steps.step([&] {
        char version[KX_VERSION_LENGTH];
        int ok = client.getVersionString(version);
        // The buffer is uninitialised and is read only after the call succeeded.
        r->version = ok ? version : "";
        return ok == 1;
    });
    steps.step([&] {
        r->uptime = client.getUptime();
        return true;
    });
    steps.step([&] {
        char address[6], text[18];
        int ok = client.getEthernetAddress(address);
        r->ethernetAddress = ok ? kx_ethernetText(text, address) : "";
        return ok == 1;
    });
    steps.step([&] {
        r->activePort = client.getActiveEthernetPort();
        return true;
    });
}

void readExtendedValues(ProbeSteps &steps, ProbeResult *r) {
    int count = 0;
    steps.step([&] {
        // The stated count is held between 0 and maxExtendedValues: -1 becomes 0, and 1000 becomes
        // 256 requests at most.
        count = std::min(std::max(steps.client().getExtendedCount(), 0), maxExtendedValues);
        return true;
    });
    // The check on failed() ends the loop at the first failure. The value of that failed request
    // is already in the list, but it is not published, since the result is then not up.
    for (int i = 0; i < count && !steps.failed(); i++)
        steps.step([&] {
            r->extendedValues.push_back(steps.client().getExtendedValue(i));
            return true;
        });
}

void readKxCounters(ProbeSteps &steps, ProbeResult *r) {
    steps.step([&] {
        kx_int64 *good, *bad;
        // A switch may state more ports than the reply can hold.
        int n = std::min(std::max(steps.client().getPacketCounters(&good, &bad), 0), KX_MAX_PORTS);
        for (int j = 0; j < n; j++)
            r->ports.push_back({counterValue(good[j]), counterValue(bad[j])});
        return true;
    });
}

void readJwCounters(ProbeSteps &steps, ProbeResult *r) {
    steps.step([&] {
        kx_int64 good[JW_MAX_PORTS], bad[JW_MAX_PORTS];
        int n = steps.client().jw_getPacketCounters(good, bad);
        for (int j = 0; j < n; j++)
            r->ports.push_back({counterValue(good[j]), counterValue(bad[j])});
        // A reply without any port record counts as a failure, with "no answer" as its text if the
        // library reported nothing.
        return n > 0;
    });
}

}  // namespace

ProbeResult probeSwitch(int address, Module module, int timeoutMs) {
    auto started = std::chrono::steady_clock::now();
    ProbeResult r;
    r.module = module;
    {
        // The inner block destroys the client before the clock is read, so the closing is part of
        // the measured time.
        ProbeSteps steps(address, timeoutMs, &r);
        if (module == Module::jw) {
            readJwCounters(steps, &r);
        } else {
            readIdentity(steps, &r);
            readFirmwareText(&r);
            readExtendedValues(steps, &r);
            readKxCounters(steps, &r);
        }
        r.up = !steps.failed();
    }  // the client closes what the jw request left open
    // Reports made while closing are dropped; they come after r.up was set and do not change the
    // outcome.
    takeReports();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return r;
}
