#pragma once
// The migration engine of this computer: one worker thread running one job
// at a time (look, migrate, put back, finishing earlier half-done work), one
// queued look at most, the 1 s wait for audio hosts and the retry-card
// marks. The snapshot is the only thing the message thread reads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <juce_events/juce_events.h>

#include "app/migration/engine.h"
#include "app/migration/former_scan.h"
#include "app/migration/migration_installs.h"
#include "app/migration/migration_plan.h"

namespace torva::nexory::migration {

// What tests replace or watch: the clock, the installer poll's pause, and
// the end of each look.
struct EngineSeams {
    std::function<std::int64_t()> nowMs;  // empty: the system clock
    std::function<void(std::chrono::milliseconds)> pause;
    std::function<void(bool afterRefresh)> looked;
};

class WinEngine : public Engine, private juce::Timer {
public:
    WinEngine(Host host, Roots roots, EngineSeams seams = {});
    ~WinEngine() override;

    bool start(bool betas) override;
    void refresh() override;
    void acknowledge() override;
    RestoreResult restore(const juce::String& productId, RestoreReason reason) override;
    void retryCardSeen(const juce::String& item) override;
    void declineRetry(const juce::String& item) override;
    void retry(bool replace) override;
    Snapshot snapshot() override;

    // The wait for audio hosts: one tick, and whether it is armed.
    void timerCallback() override;
    bool waitingForHosts() const { return isTimerRunning(); }
    bool jobRunning() const { return busy.load(); }

private:
    Plan makePlan(bool withBetas) const;
    void go();
    void launch(std::function<void()> job);
    void lookSoon(Plan plan);
    void edit(const std::function<void(Snapshot&)>& change);
    // Tells the host the snapshot changed; called outside the lock.
    void published();
    void steps(const juce::String& name, StepState state, const juce::String& format, const juce::String& reason);
    void flushMarks();
    void look(const Plan& plan, bool afterRefresh);
    void migrate(const Plan& plan, replace::Answer answer);
    void putBack(const Plan& plan, const juce::String& product, RestoreReason reason);
    // The formats of the current product the inventory holds a copy of.
    juce::StringArray installedFormats(const juce::String& name, const juce::var& delivery) const;
    void jobFailed(const std::string& text);
    std::int64_t now() const;

    Host host;
    Roots roots;
    EngineSeams seams;
    InstallDriver driver;
    std::string settingsFolder;

    std::mutex mutex;
    Snapshot state;
    std::unique_ptr<Plan> pending;
    std::set<std::string> cardSeen, declined;

    std::thread worker;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
    bool betas = false;
    replace::Answer answer = replace::Answer::none;
    bool finishedEarlierWork = false;
};

}  // namespace torva::nexory::migration
