// The discovery thread.
#include "discovery.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "fan_out.h"
#include "kx_RollcallClient.h"
#include "kx_TestClient.h"
#include "kx_net.h"
#include "library_reports.h"
#include "log.h"

// Where the thread is in its loop. stop() depends on it: it joins the thread in ended, lets it go
// in rollcall, and waits while it is idle or describing.
enum class Phase { idle, rollcall, describing, ended };

// Held by shared_ptr from both the Discovery and its thread, so a thread let go by stop() still
// has valid state after the Discovery is destroyed. The mutex guards stopping and phase; book,
// settings and afterRollcall are set before the thread starts.
struct Discovery::State {
    std::shared_ptr<SwitchBook> book;
    DiscoverySettings settings;
    AfterRollcall afterRollcall;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    Phase phase = Phase::idle;
    std::thread thread;

    // Changes the phase under the mutex and then wakes stop(), which may be waiting for that
    // phase.
    void enter(Phase next) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            phase = next;
        }
        changed.notify_all();
    }
};

namespace {

using State = Discovery::State;

// Runs one rollcall: true with the switches that answered, in the order they answered;
// false when it could not run (which is logged).
bool rollcall(std::vector<int> *switches) {
    kx_RollcallClient client;
    int *addresses = nullptr;
    int found = client.open() ? client.findAddresses(&addresses) : 0;
    client.close();
    // Failure is judged by the reports, not by the count: no switches and no reports is a
    // successful, empty rollcall.
    std::vector<std::string> reports = takeReports();
    if (!reports.empty()) {
        logLine("rollcall failed: " + joinedReports(reports));
        return false;
    }
    switches->assign(addresses, addresses + found);
    return true;
}

// Returns only when every look-up has ended, since forEachSwitch joins its threads. Each task uses
// a client of its own, with its own deadline.
void lookUpEthernetAddresses(State &state) {
    forEachSwitch(state.book->withoutEthernetAddress(), state.settings.lookupConcurrency,
                  [&](int address) {
                      kx_TestClient client;
                      client.setDeadline(state.settings.lookupTimeoutMs);
                      char ethernet[6], text[18];
                      if (client.open(address) && client.getEthernetAddress(ethernet))
                          state.book->recordEthernetAddress(address, kx_ethernetText(text, ethernet));
                      takeReports();  // a switch that does not answer stays without one
                  });
}

// Waits out the interval since started; false when asked to stop meanwhile.
bool waitForNext(State &state, std::chrono::steady_clock::time_point started) {
    // Counted from the start of the rollcall, so with an interval of 60 seconds and 15 spent
    // working, 45 remain. If the work took longer than the interval, the time is already past and
    // the next rollcall follows at once.
    auto next = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(state.settings.intervalSeconds));
    std::unique_lock<std::mutex> lock(state.mutex);
    state.changed.wait_until(lock, next, [&] { return state.stopping; });
    return !state.stopping;
}

// Takes the shared_ptr by value so that the thread owns a share of the state for as long as it
// runs.
void run(std::shared_ptr<State> state) {
    for (;;) {
        // The steady clock paces the loop and is unaffected by changes to the system time; the
        // wall clock gives the time recorded in the book.
        auto started = std::chrono::steady_clock::now();
        WallClock::time_point when = WallClock::now();
        state->enter(Phase::rollcall);
        std::vector<int> found;
        bool ran = rollcall(&found);
        if (ran)
            state->book->recordRollcall(when, found);
        {
            // Testing stopping and leaving the rollcall phase must happen under one lock.
            // Otherwise stop() could see rollcall and let the thread go just as it moved on to
            // afterRollcall, which may use things that are gone by then.
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->stopping)
                break;
            state->phase = Phase::describing;
        }
        if (ran) {
            logLine("rollcall found " + std::to_string(found.size()) + " switches");
            lookUpEthernetAddresses(*state);
            if (state->afterRollcall)
                state->afterRollcall(found);
        }
        state->enter(Phase::idle);
        if (!waitForNext(*state, started))
            break;
    }
    state->enter(Phase::ended);
}

}  // namespace

Discovery::Discovery(std::shared_ptr<SwitchBook> book, const DiscoverySettings &settings,
                     AfterRollcall afterRollcall)
    : state_(std::make_shared<State>()) {
    state_->book = std::move(book);
    state_->settings = settings;
    state_->afterRollcall = std::move(afterRollcall);
}

Discovery::~Discovery() { stop(); }

void Discovery::start() { state_->thread = std::thread(run, state_); }

// May be called again, as the destructor does: once the thread has been moved out, or if it was
// never started, the joinable test returns early.
void Discovery::stop() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
    if (!state_->thread.joinable())
        return;
    // The wait releases the mutex, so the thread can finish its look-ups and change phase. An idle
    // thread is woken by the notification above and goes on to ended.
    state_->changed.wait(lock, [&] {
        return state_->phase == Phase::ended || state_->phase == Phase::rollcall;
    });
    // The handle is taken out of the state so that the state never gets destroyed holding a
    // joinable thread, which would terminate the process.
    std::thread thread = std::move(state_->thread);
    bool ended = state_->phase == Phase::ended;
    // Unlocked before joining, so that the mutex is not held while waiting for the thread.
    lock.unlock();
    if (ended)
        thread.join();
    else
        thread.detach();  // inside a rollcall; see stop() in the header
}
