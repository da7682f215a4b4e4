/*
 * Starts, ticks and stops the usage engine. make() builds a Sender and loads consent, markers and
 * the pause from disk before handing it out. From then on minuteTick() refreshes service and
 * account state, counts the minute or clears the table, and starts a worker thread whose run()
 * calls sendDays(). Worker and Sender hold each other, a cycle that lasts until shutdown() resets
 * worker_ or hands it to keepUntilEnded(). Raising the generation tells a running pass that the
 * state it started from is gone.
 */
#include "app/reports/usage/usage_sender.h"

#include <cstdlib>
#include <cstring>

#include "app/reports/usage/internal/usage_files.h"
#include "common/tvrc/tvrc_wipe.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::usage {
namespace {

// Only the exact value "1" turns reporting off; "0", "true" or an empty value leave it on.
constexpr const char* noReportVariable = "HARBELLE_NEXORY_NO_REPORT";

}  // namespace

// One worker pass on its own JUCE thread. It holds the engine, so the state
// it uses lives as long as it runs.
class Sender::Worker : public juce::Thread {
public:
    Worker(std::shared_ptr<Sender> sender, Tick tick, std::int64_t now)
        : juce::Thread("Harbelle Nexory usage"), sender_(std::move(sender)), tick_(std::move(tick)), now_(now) {}

    void run() override {
        sender_->sendDays(tick_, now_, [this] { return threadShouldExit(); });
    }

private:
    std::shared_ptr<Sender> sender_;
    Tick tick_;
    std::int64_t now_;
};

namespace {

// Workers that outlived the shutdown's wait: kept (never deleted while
// they run) and let go once they have ended. The list itself is never
// destroyed, so the process's exit never waits for a worker still running.
void keepUntilEnded(std::unique_ptr<Sender::Worker> worker) {
    static auto* mutex = new std::mutex();
    static auto* kept = new std::vector<std::unique_ptr<Sender::Worker>>();
    // Declared outside the lock's scope so the ended workers are destroyed after the mutex is
    // released: deleting one may drop the last reference to its Sender and run that destructor
    // too.
    std::vector<std::unique_ptr<Sender::Worker>> ended;
    {
        std::lock_guard lock(*mutex);
        for (auto it = kept->begin(); it != kept->end();) {
            if (!(*it)->isThreadRunning()) {
                ended.push_back(std::move(*it));
                it = kept->erase(it);
            } else {
                ++it;
            }
        }
        if (worker) kept->push_back(std::move(worker));
    }
}

}  // namespace

TokenHolder::~TokenHolder() { tvrc::wipeBytes(token); }

// The engine must live in a shared_ptr because minuteTick() calls shared_from_this(); the
// constructor is private, so this is the way to get one.
std::shared_ptr<Sender> Sender::make(SenderSetup setup) {
    std::shared_ptr<Sender> sender(new Sender(std::move(setup)));
    sender->load();
    return sender;
}

Sender::Sender(SenderSetup setup)
    : dataFolder_(std::move(setup.dataFolder)),
      serverBase_(std::move(setup.serverBase)),
      log_(std::move(setup.log)),
      privacyFolder_(std::move(setup.privacyFolder)),
      random_(std::move(setup.random)),
      post_(std::move(setup.post)) {
    // A data folder ending in "usage" gets the sibling "usage.privacy". With no data folder
    // either, the path stays empty and privacyFile() returns an empty string.
    if (privacyFolder_.empty() && !dataFolder_.empty())
        privacyFolder_ = platform::joinPath(platform::parentPath(dataFolder_), platform::lastPart(dataFolder_) + ".privacy");
    if (!post_)
        post_ = [](const supporthttp::Request& request, const std::atomic<bool>* cancel) {
            return supporthttp::perform(request, {}, cancel);
        };
}

Sender::~Sender() {
    if (worker_ && worker_->isThreadRunning()) keepUntilEnded(std::move(worker_));
}

// The order matters: refusals override the records just parsed, improvement_ needs markerPending_,
// and statsSeen() may still switch improvement_ off. consentYes_ stays false here, since neither
// the account nor the word versions are known yet.
void Sender::load() {
    std::lock_guard lock(state_);
    records_ = parseConsent(readWhole(dataFile("usage-consent.json")));
    loadRefusals();
    markerPending_ = entryPresent(privacyFile("no-usage-stats"));
    purgePending_ = entryPresent(privacyFile("purge-pending"));
    improvement_ = !entryPresent(dataFile("no-usage-stats")) && !markerPending_;
    statsSeen();
    pausedUntil_ = loadQueue().pausedUntil;
}

void Sender::shutdown(int waitMs) {
    if (shutDown_) return;
    shutDown_ = true;
    stopping_ = true;
    if (worker_) {
        worker_->signalThreadShouldExit();
        if (!worker_->waitForThreadToExit(waitMs)) keepUntilEnded(std::move(worker_));
        worker_.reset();
    }
    // A pass still running from here on finds its generation gone.
    raiseGeneration();

    std::lock_guard lock(state_);
    if (!counting()) return;
    // take() empties the table, so the early returns below drop these counts.
    Days taken = days_.take();
    if (taken.empty()) return;
    const bool yes = consentYes_.load();
    const std::string owner = yes ? "assist " + accountId_ : "anonymous";
    if (circuit(owner, yes) != 0) return;
    Pending stored;
    const bool loaded = entryPresent(dataFile("usage-pending.json"))
                            ? loadPending(owner, stored)
                            : loadDays(stored);
    if (!loaded || stored.queue.pausedUntil != 0) return;
    for (const auto& [key, day] : taken) stored.days[key].add(day);
    // The journal is written first and applied only if that write succeeded.
    if (savePending(owner, stored)) applyPending(stored);
}

bool Sender::waitForWorker(int ms) { return !worker_ || worker_->waitForThreadToExit(ms); }

void Sender::log(const std::string& line) const {
    if (log_) log_(line);
}

std::string Sender::dataFile(const std::string& name) const { return platform::joinPath(dataFolder_, name); }

std::string Sender::privacyFile(const std::string& name) const {
    return privacyFolder_.empty() ? std::string() : platform::joinPath(privacyFolder_, name);
}

bool Sender::reportsEnabled() const {
    if (serverBase_.rfind("https://", 0) != 0) return false;
    const char* value = std::getenv(noReportVariable);
    return value == nullptr || std::strcmp(value, "1") != 0;
}

bool Sender::counting() const {
    return reportsEnabled() && inService_ && accountKnown_ && (consentYes_ || improvement_) && agentOk_ &&
           pausedUntil_ == 0;
}

void Sender::minuteTick(const Tick& tick, std::int64_t now, bool visible) {
    // exchange() gives the former value, so the generation rises only on the change from in
    // service to out of service.
    if (inService_.exchange(tick.inService) && !tick.inService) raiseGeneration();
    setAccount(tick.signedIn, tick.accountId, tick.agentOk);
    const std::int64_t pause = pausedUntil_.load();
    // An expired pause is lifted before counting() is asked, so this same minute already counts.
    if (pause != 0 && now >= pause) pausedUntil_ = 0;
    if (counting())
        days_.minute(now, visible);
    else
        days_.clear();
    if (!reportsEnabled() || shutDown_) return;
    // One pass at a time: while a worker runs, this tick starts none and a later one tries again.
    if (worker_ && worker_->isThreadRunning()) return;
    worker_.reset();
    worker_ = std::make_unique<Worker>(shared_from_this(), tick, now);
    worker_->startThread();
}

}  // namespace torva::nexory::usage
