#pragma once
// The one object behind the incident reports of the desktop application:
// the store in the per-user data folder ("incidents.json", "incident-trail",
// "installation-id") under one lock, the report switch, recording and
// resolution, the trail of this run and of the previous one, a one-shot
// timer on the message thread and a worker thread that posts due incidents
// to the store's web server, with back-off, the 404 hold and the 410 pause.
//
// Every store step holds the lock, which is never held during a request:
// recordings made while a request is under way are told apart afterwards by
// their attempts and times.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <juce_events/juce_events.h>

#include "app/core/support_http.h"
#include "app/reports/incidents/incident.h"
#include "app/reports/incidents/incident_scrub.h"
#include "app/reports/incidents/incident_trail.h"

namespace torva::nexory::incidents {

struct SenderSetup {
    std::string folder;      // the per-user data folder (Windows form)
    std::string serverBase;  // the store's web server; reports need "https://"
    std::string nexoryVersion;
    std::string os = "windows";
    std::string osVersion;
    std::string arch;
    PrivateWords words;
    std::function<void(const std::string&)> log;
    // The HTTPS client; supporthttp::perform when empty.
    std::function<supportsend::Answer(const supporthttp::Request&, const std::atomic<bool>* cancel)> post;
    // New incident identifiers; newId when empty.
    IdSource newId;
};

inline constexpr int timerMs = 2000;

class Sender : public juce::Timer {
public:
    explicit Sender(SenderSetup setup);
    ~Sender() override;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // ---- the switch and the store --------------------------------------------
    // No "no-update-reports" marker, an "https://" server, and
    // HARBELLE_NEXORY_NO_REPORT not "1". Takes no lock.
    bool enabled() const;
    // With the user's marker present: erases the queue and the trail and
    // disarms the store. Takes the lock.
    void applySwitch();
    Queue loadQueue();                  // lock held
    bool saveQueue(const Queue& queue);  // lock held
    std::string installationId();        // takes the lock
    std::int64_t pausedUntil() const { return pausedUntil_.load(); }

    // ---- the trail --------------------------------------------------------
    void startTrail(std::int64_t now);  // takes the lock
    void writeTrail();                  // lock held
    void eraseTrail();                  // lock held
    // A gesture of the user, from the trail hook.
    void noteTrail(std::string_view name, std::int64_t now);

    // ---- recording and resolution -----------------------------------------
    void recordIncident(Incident incident, std::int64_t now, std::int64_t crashAt);
    void resolveIncident(const std::vector<std::string>& kinds, const std::string& product, std::int64_t now,
                         const std::string& format, const std::string& productVersion);

    // ---- delivery ---------------------------------------------------------
    void timerCallback() override;
    void startWorkerIfDue(std::int64_t now);
    // Up to four requests; `thread` (may be null) is asked whether to exit.
    void postIncidents(std::int64_t now, const juce::Thread* thread);
    bool workerRunning() const;
    // Waits at most ms for a running worker; true when none runs: a seam only tests use.
    bool waitForWorker(int ms);

    // State tests and the crash watch read.
    std::mutex& lock() { return lock_; }
    bool heldUntilNextLaunch() const { return held_.load(); }
    std::int64_t retryAt() const { return retryAt_.load(); }
    int failures() const { return failures_.load(); }
    // The trail of this launch and of the one before: tests only.
    std::int64_t launchAt();
    Trail previousTrail();
    Trail currentTrail();
    const PrivateWords& words() const { return setup_.words; }
    std::string dataFile(std::string_view name) const;

private:
    class Worker;

    void log(const std::string& line) const;
    void logOnce(const std::string& line);
    std::string newIncidentId() const;
    // Recording's delivery check, lock held.
    void deliveryCheck(const Queue& queue, std::int64_t now);
    void armTimer();

    SenderSetup setup_;
    std::mutex lock_;
    std::atomic<std::int64_t> pausedUntil_{0};
    std::atomic<bool> loggedOnce_{false};
    Trail previousTrail_, currentTrail_;
    std::int64_t launchAt_ = 0;
    bool trailDirty_ = false;
    bool sendDue_ = false;
    std::atomic<bool> held_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<std::int64_t> retryAt_{0};
    std::atomic<int> failures_{0};
    std::unique_ptr<Worker> worker_;
};

// The UTC second of the system clock.
std::int64_t utcNow();

}  // namespace torva::nexory::incidents
