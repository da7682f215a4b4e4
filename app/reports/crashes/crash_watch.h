#pragma once
// The crash watch: finds crashes of the application, of the agent and of
// the maker's plug-ins inside host programs in the Application log and
// records each once. A subscription to new crash events wakes it at once;
// the application's minute tick looks at most every six hours besides.
// Each look reads the log on a thread of its own and keeps "crashes-seen".
//
// Everything but the look runs on the message thread. A configuration (and
// the shutdown) raises the generation, which makes a running look drop what
// it found; the shutdown then joins the look before the sender goes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

#include "app/reports/crashes/crashes_seen.h"
#include "app/reports/incidents/incident_sender.h"
#include "platform/eventlog/event_log.h"

namespace torva::nexory::incidents {

// The subscription to new crash events; a delivered event becomes an
// asynchronous update on the message thread. At most one notice is
// subscribed in the process.
class CrashNotice : public juce::AsyncUpdater {
public:
    CrashNotice() = default;
    ~CrashNotice() override;
    bool subscribe(std::function<void()> onCrash);
    void unsubscribe();
    bool subscribed() const { return handle_.active(); }
    void handleAsyncUpdate() override;

private:
    std::function<void()> onCrash_;
    platform::evt::Subscription handle_;
};

std::uint32_t crashEventArrived(platform::evt::SubscribeAction action, void* context, const platform::evt::Event& event);

struct CrashWatchHost {
    std::function<Sender*()> sender;  // null while incidents are not started
    // The installed copies of the main window's session; empty without one.
    std::function<std::vector<ui::InstalledCopy>()> installed;
    std::function<void(const std::string&)> log;
    std::string historyFile;  // "crashes-seen" in the per-user data folder
    // The log reader; crashFields when empty.
    std::function<std::vector<CrashEvent>(std::string& error, std::int64_t since)> read;
    std::function<std::int64_t()> clock;  // UTC seconds; utcNow when empty
    int armMs = 5000;     // after a configuration
    int noticeMs = 1500;  // after a delivered crash event
    int busyMs = 2000;    // after a notification that met a running look
};

class CrashWatch {
public:
    explicit CrashWatch(CrashWatchHost host);
    ~CrashWatch();
    CrashWatch(const CrashWatch&) = delete;
    CrashWatch& operator=(const CrashWatch&) = delete;

    void configure();
    void tick(bool notified);
    // The shutdown: no subscription, no timer, no look left running.
    void stop();
    void lookAtCrashes(const Inventory& known, std::int64_t now, unsigned generation);

    bool on() const { return on_; }
    bool lookRunning() const { return lookRunning_.load(); }
    bool subscribed() const { return notice_.subscribed(); }
    std::int64_t lookRetryAt() const { return lookRetryAt_.load(); }

private:
    class OneShot : public juce::Timer {
    public:
        std::function<void()> callback;
        void timerCallback() override {
            if (callback) callback();
        }
    };

    std::int64_t now() const;
    bool allowed(Sender* sender) const;
    std::string readHistory() const;
    bool writeHistory(const CrashesSeen& seen) const;
    void log(const std::string& line) const;
    void join();

    CrashWatchHost host_;
    CrashNotice notice_;
    OneShot timer_;
    bool on_ = false;
    std::atomic<unsigned> generation_{0};
    std::atomic<std::int64_t> lookRetryAt_{0};
    std::int64_t lastLookAt_ = 0;
    std::atomic<bool> lookRunning_{false};
    std::thread lookThread_;
};

}  // namespace torva::nexory::incidents
