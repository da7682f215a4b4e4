#pragma once
// The usage statistics engine of the desktop application: the consent
// records and markers, the day table the application counts into, the usage
// store with its journal, the account's circuit and pseudonym, and the send
// state of the worker pass that closes days and posts one batch to the
// store. One lives for the whole run.
//
// The engine is shared: the application's owner (SenderOwner) and the
// worker thread each hold it, so a worker that outlives the shutdown's wait
// still runs over live state. Plain fields are guarded by the state mutex;
// what the counting predicates and hooks read without it is atomic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/core/support_http.h"
#include "app/reports/usage/usage_agent.h"
#include "app/reports/usage/usage_batch.h"
#include "app/reports/usage/usage_consent.h"
#include "app/reports/usage/usage_day_record.h"
#include "app/reports/usage/usage_store_files.h"

namespace torva::nexory::usage {

// The facts the application's minute tick hands to the sender and its worker.
struct Tick {
    bool inService = false;
    bool signedIn = false;
    std::string accountId;
    bool agentOk = false;
    std::string appVersion = applicationVersion;
    std::string agentVersion;
    std::string profile;  // "production" or "staging"
    std::string os = "windows";
    std::string osVersion;
    std::string arch;
    std::string language;
    std::vector<InventoryEntry> inventory;
    std::function<AgentAnswer(const std::string& command)> agentCounts;
    std::function<TokenAnswer(const std::atomic<bool>* cancel)> agentToken;
};

struct SenderSetup {
    std::string dataFolder;     // the usage data folder (Windows form)
    std::string serverBase;     // "https://" and the store's host
    std::function<void(const std::string&)> log;
    std::string privacyFolder;  // empty: the data folder's ".privacy" sibling
    // Replaces the system random generator (value for n, clamped to 0..n).
    std::function<std::int64_t(std::int64_t n)> random;
    // The HTTPS client; supporthttp::perform when empty.
    std::function<supportsend::Answer(const supporthttp::Request&, const std::atomic<bool>* cancel)> post;
};

// A pass's usage token, wiped when the pass ends.
struct TokenHolder {
    std::string token;
    bool tried = false;
    ~TokenHolder();
};

class Sender : public std::enable_shared_from_this<Sender> {
public:
    static std::shared_ptr<Sender> make(SenderSetup setup);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // The shutdown: stops the worker (at most `waitMs`), then writes the
    // counted days through the journal. A worker still running is let go
    // holding the engine. Runs once.
    void shutdown(int waitMs = 30000);

    // ---- consent ------------------------------------------------------------
    ConsentState consentState();
    bool answer(bool yes, const std::string& language, std::int64_t now, const std::string& account = {});
    void setWordVersions(const WordVersions& versions);
    void setInService(bool inService, const WordVersions& versions);
    bool applies();
    bool questionDue(bool panelAllows, bool questionOnScreen);
    bool setImprovement(bool on);
    bool switchOff();
    bool saveConsent(bool yes);
    std::string wordsFor(const std::string& lang);
    bool consentYes() const { return consentYes_.load(); }
    bool improvementOn() const { return improvement_.load(); }
    bool inService() const { return inService_.load(); }
    // 0 none, 1 suspended and saved, 2 suspended for this run; read once.
    int takeSuspensionNotice() { return suspensionNotice_.exchange(0); }

    // ---- counting -----------------------------------------------------------
    bool reportsEnabled() const;
    bool counting() const;
    bool agentOk() const { return agentOk_.load(); }
    bool paused() const { return pausedUntil_.load() != 0; }
    DayTable& days() { return days_; }
    void minuteTick(const Tick& tick, std::int64_t now, bool visible);
    // True once no worker runs (waits at most ms): a seam only tests use.
    bool waitForWorker(int ms);

    // ---- account, circuit, pseudonym ----------------------------------------
    void setAccount(bool known, const std::string& accountId, bool agentOk);
    std::string accountId();  // a seam only tests use
    int circuit(const std::string& circuitText, bool accountCircuit);  // caller holds the state mutex
    std::string pseudonym(std::int64_t now);                           // caller holds the state mutex
    bool isAccountUsageId(const std::string& id) const;                // caller holds the state mutex
    std::string pseudonymFile() const;
    bool clearAgentCounts(const Tick& tick);

    // ---- store (callers hold the state mutex) --------------------------------
    std::optional<std::string> readCapped(const std::string& name, std::uint64_t limit);
    bool writeText(const std::string& name, const std::string& text);
    bool loadDays(Pending& pending);
    bool loadPending(const std::string& owner, Pending& pending);
    bool savePending(const std::string& owner, const Pending& pending);
    bool applyPending(const Pending& pending);
    bool recoverPending(const std::string& owner);
    SendQueue loadQueue();
    bool saveQueue(const SendQueue& queue);
    bool saveDays(const Days& days);
    bool erase(const std::string& reason, std::int64_t pauseEnd, bool eraseAccountId, bool erasePseudonym);
    std::string newUsageId();
    bool purgePending() const { return purgePending_; }

    // ---- the worker pass ------------------------------------------------------
    void sendDays(const Tick& tick, std::int64_t now, const std::function<bool()>& exitAsked = {});
    bool fetchToken(const Tick& tick, TokenHolder& holder, std::int64_t now);
    void sendConsent(const Tick& tick, TokenHolder& holder, const ConsentRecord& copy, std::int64_t now, int generation);
    std::int64_t backoff(std::int64_t serverDelay);
    std::int64_t randomUpTo(std::int64_t n);

    // State read by tests and by the application (records: a seam only tests use).
    std::mutex& stateMutex() { return state_; }
    ConsentRecords records();
    int generation() const { return generation_.load(); }
    std::int64_t pausedUntil() const { return pausedUntil_.load(); }
    std::int64_t nextAttempt() const { return nextAttempt_.load(); }
    std::int64_t consentNextAttempt() const { return consentNextAttempt_.load(); }
    bool daySendingStopped() const { return daySendingStopped_.load(); }
    bool consentSendingStopped() const { return consentSendingStopped_.load(); }
    int failures() const { return failures_.load(); }
    const std::string& dataFolder() const { return dataFolder_; }
    const std::string& privacyFolder() const { return privacyFolder_; }

    class Worker;

private:
    explicit Sender(SenderSetup setup);
    void load();
    void log(const std::string& line) const;
    std::string dataFile(const std::string& name) const;
    std::string privacyFile(const std::string& name) const;
    void loadRefusals();
    void statsSeen();
    void raiseGeneration() { ++generation_; }
    void recomputeConsentYes();  // caller holds the state mutex
    ConsentState stateOfCurrent() const;
    std::optional<SendQueue> storedQueue();
    supportsend::Answer post(const std::string& path, const std::string& body, const std::string& token);
    void suspendAccount();
    void handleDaysAnswer(const supportsend::Answer& answer, int circuitNumber, const std::string& batchId,
                          std::size_t dayCount, std::int64_t now, int generation);

    struct AgentRead;
    AgentRead readAgent(const Tick& tick, Pending& work, std::int64_t now, int generation,
                        const std::function<bool()>& mayGoOn);
    void takeAgentRead(const AgentRead& read, Pending& work, std::int64_t now);

    std::string dataFolder_;
    std::string serverBase_;
    std::function<void(const std::string&)> log_;
    std::string privacyFolder_;
    std::function<std::int64_t(std::int64_t)> random_;
    std::function<supportsend::Answer(const supporthttp::Request&, const std::atomic<bool>*)> post_;

    std::mutex state_;
    ConsentRecords records_;
    WordVersions words_;
    std::string accountId_;
    std::atomic<bool> accountKnown_{false};
    bool consentUnsaved_ = false;
    bool markerPending_ = false;  // "no-usage-stats" sits only in the privacy folder
    bool purgePending_ = false;
    std::string daySeen_;
    std::int64_t sendMoment_ = 0;

    std::atomic<bool> inService_{false};
    std::atomic<bool> consentYes_{false};
    std::atomic<bool> improvement_{true};
    std::atomic<bool> agentOk_{false};
    std::atomic<std::int64_t> pausedUntil_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<int> generation_{0};
    std::atomic<int> suspensionNotice_{0};
    std::atomic<bool> daySendingStopped_{false};
    std::atomic<std::int64_t> nextAttempt_{0};
    std::atomic<int> failures_{0};
    std::atomic<int> unauthorised_{0};
    std::atomic<int> conflicts_{0};
    std::atomic<bool> consentSendingStopped_{false};
    std::atomic<std::int64_t> consentNextAttempt_{0};
    std::atomic<bool> agentCountsCleared_{false};

    DayTable days_;
    std::unique_ptr<Worker> worker_;  // message thread only
    bool shutDown_ = false;
};

// What the application holds: the engine for the run, shut down when it goes.
class SenderOwner {
public:
    explicit SenderOwner(std::shared_ptr<Sender> sender) : sender_(std::move(sender)) {}
    ~SenderOwner() {
        if (sender_) sender_->shutdown();
    }
    SenderOwner(const SenderOwner&) = delete;
    SenderOwner& operator=(const SenderOwner&) = delete;
    Sender& operator*() const { return *sender_; }
    Sender* operator->() const { return sender_.get(); }
    const std::shared_ptr<Sender>& shared() const { return sender_; }

private:
    std::shared_ptr<Sender> sender_;
};

// The body of a consent POST, written without blanks.
std::string consentBody(const ConsentRecord& record);

}  // namespace torva::nexory::usage
