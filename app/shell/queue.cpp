// The operation queue, the gate that waits for a fresh reading, the
// delivery links for the installer's thread and the retries after a DAW.
#include "app/shell/shell.h"

#include <algorithm>

#include "app/look/text_lookup.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/format_view.h"
#include "app/store/catalogue/install_state.h"

namespace torva::nexory::ui {
namespace {

// In milliseconds and inclusive: afterFreshRead takes a reading 299999 ms old as fresh and one of
// 300000 ms as stale.
constexpr std::int64_t freshReadingAge = 299999;
// armDawRetry doubles this wait for each repeat of the same target up to longestDawDelay: 15000,
// 30000, 60000, 120000, 240000, then 300000 each time.
constexpr std::int64_t firstDawDelay = 15000;
constexpr std::int64_t longestDawDelay = 300000;
constexpr int dawTries = 48;
// How often a worker waiting for links looks at its cancel flag.
constexpr std::chrono::milliseconds cancelLook{40};

bool installable(int state) { return state == 1 || state == 3 || state == 4 || state == 6; }

}  // namespace

// The entry joins the list even while something else runs; it then waits there, and only an idle
// shell starts the queue from here. The retry message is spoken only when the pass ends with
// nothing started.
void Shell::enqueue(const juce::String& productId) {
    queue.add(productId);
    tickSoon();
    if (!queueRunning && !installerProgress().busy)
        runQueue([this] { actions.say(text(Text::installRetry)); });
    refreshNotices();
    refreshPage();
}

// Starts the first entry that can start and drops the refused ones ahead of it. The decision needs
// a recent reading, so the work sits in a callback that may run at once or much later. `then` runs
// only when no entry started.
void Shell::runQueue(std::function<void()> then) {
    juce::Component::SafePointer<Shell> self(this);
    afterFreshRead(
        false,
        [self, then = std::move(then)] {
            // Two calls can wait for the same reading. The first callback to start an entry sets
            // queueRunning, and the second stops here instead of starting another.
            if (self == nullptr || self->queueRunning)
                return;
            auto& q = self->queue;
            // Folder-change marks of entries taken back or cleared meanwhile.
            std::erase_if(self->folderQueued, [&q](const juce::String& id) { return !q.products.contains(id); });
            const bool hadEntries = !q.products.isEmpty();
            while (!q.products.isEmpty()) {
                // A started entry stays at the head of the list, marked by headUnderWay, so the
                // list is not empty while it runs.
                if (self->queueDecision(q.products[0])) {
                    self->queueRunning = true;
                    q.headUnderWay = true;
                    return;
                }
                // A refused entry also leaves the total: with three added and the head refused,
                // added becomes 2.
                q.products.remove(0);
                --q.added;
                q.headUnderWay = false;
            }
            // Reached only when the pass emptied the list, so the counters begin at zero for the
            // next batch. A list that was already empty leaves them alone.
            if (hadEntries) {
                q.added = 0;
                q.done = 0;
            }
            if (then)
                then();
        },
        false);
}

bool Shell::queueDecision(const juce::String& productId) {
    // Whatever the answer, the entry starts now or the loop drops it.
    const bool folderChange = folderQueued.erase(productId) > 0;
    // Kept only for an install that starts.
    auto moved = movedBy.extract(productId);
    // Both marks were taken out above, so a refusal here forgets them along with the entry.
    if (migrationBusy() || installerProgress().busy || blockedByFailures(productId))
        return false;
    if (const auto* product = findProduct(session, productId)) {
        // A copy the account cannot move to the folder now chosen is
        // installed there afresh, though the build itself is current.
        const int state = installState(session.installed, product->installation()).state;
        // State 2 passes only for an entry queued by a folder change; otherwise it is dropped as
        // having nothing to install.
        if (!installable(state) && !(folderChange && state == 2))
            return false;
    }
    const auto origin = origins.find(productId);
    const auto options = optionsFor(productId, origin != origins.end() ? origin->second : juce::String("queue"));
    if (installer == nullptr)
        return false;
    // An id without a product in the session skipped the state check and still goes to the
    // installer, with an empty var as its descriptor.
    const auto* product = findProduct(session, productId);
    const bool started =
        startedHere(installer->start(session.origin, product != nullptr ? product->installation() : juce::var(), options));
    if (started && !moved.empty())
        movedBy.insert(std::move(moved));
    return started;
}

// Runs the function at once when the last reading is recent enough, otherwise parks it until
// runAfterRead. Callers must therefore allow for both: a call before this returns, and one long
// after, or none if the reading fails.
void Shell::afterFreshRead(bool force, std::function<void()> function, bool quiet) {
    // With no way to ask for a reading, waiting would never end, so the function runs at once even
    // when forced.
    if (!requestRead) {
        if (function)
            function();
        return;
    }
    const std::int64_t age = now() - session.readAt;
    // A clock set back makes the age negative, which counts as stale. While a reading is under way
    // its result is awaited, however recent the last one is.
    if (!force && !session.reading && session.readAt != 0 && age >= 0 && age <= freshReadingAge) {
        if (function)
            function();
        return;
    }
    waitingForRead.push_back(std::move(function));
    tickSoon();
    if (quiet)
        quietWait = true;
    // Only the first waiter asks; later ones share that reading. If one is already running, even a
    // forced call joins it rather than asking for a second.
    if (waitingForRead.size() == 1) {
        readAskedAt = now();
        if (!session.reading)
            requestRead();
    }
}

// Ends the wait for all parked functions: a good reading runs them in the order they came, a
// failed one discards them uncalled.
void Shell::runAfterRead(bool ok) {
    quietWait = false;
    if (waitingForRead.empty())
        return;
    auto waiting = std::move(waitingForRead);
    // A moved-from vector has no promised content. Emptying it keeps the size test in
    // afterFreshRead right for the next waiter.
    waitingForRead.clear();
    if (!ok)
        return;
    juce::Component::SafePointer<Shell> self(this);
    // Posted rather than called, so the functions run after the current message is finished, and
    // by then the shell may be gone.
    juce::MessageManager::callAsync([self, waiting = std::move(waiting)] {
        if (self == nullptr)
            return;
        for (const auto& function : waiting)
            if (function)
                function();
    });
}

// Runs on the installer's thread, so it reads only the shared block, under its mutex, and touches
// the shell solely through a posted message. The caller gets whatever descriptor is held at the
// end, which may be an old one, or an empty var for an unknown id.
juce::var Shell::waitForLinks(std::shared_ptr<EngineShare> share, juce::Component::SafePointer<Shell> shell,
                              const juce::String& productId, bool force, long long maxAgeMs,
                              const std::atomic<bool>* cancelled) {
    const auto isCancelled = [cancelled] { return cancelled != nullptr && cancelled->load(); };
    const auto descriptor = [&share, &productId] {
        const auto found = share->descriptors.find(productId);
        return found != share->descriptors.end() ? found->second : juce::var();
    };
    std::int64_t noted = 0;
    {
        std::lock_guard<std::mutex> lock(share->mutex);
        if (share->closed || isCancelled())
            return descriptor();
        const std::int64_t nowMs = share->clock ? share->clock() : juce::Time::currentTimeMillis();
        // The installer passes 480000 ms, so a reading 400000 ms old answers at once here although
        // afterFreshRead would call it stale. A reading dated in the future does not count.
        if (!force && share->readAt != 0 && share->readAt <= nowMs && nowMs - share->readAt < maxAgeMs)
            return descriptor();
        // Noted under the same lock as the age check: a reading published before the wait below
        // begins already differs from this number, so it cannot be missed.
        noted = share->generation;
    }
    // Posted with the mutex released, since the message thread takes it to publish. The function
    // is empty because only the reading itself is wanted.
    juce::MessageManager::callAsync([shell, force] {
        if (shell != nullptr)
            shell->afterFreshRead(force, [] {}, true);
    });
    // The cancel flag is set without a signal: look at it between short waits.
    const auto deadline = std::chrono::steady_clock::now() + share->linkWait;
    std::unique_lock<std::mutex> lock(share->mutex);
    while (share->generation == noted && !share->closed && !isCancelled()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // With 200 ms left this sleeps at most 40, with 25 left at most 25. The duration type is
        // spelled out because the two arguments differ in type.
        share->changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, cancelLook));
    }
    return descriptor();
}

// Replaces the whole shared block under one lock, so a worker never sees half a catalogue.
void Shell::shareInstallationDescriptors(bool fresh) {
    {
        std::lock_guard<std::mutex> lock(share->mutex);
        share->origin = session.origin;
        share->descriptors.clear();
        share->folders = folders;
        share->readAt = session.readAt;
        // This is the change waitForLinks looks for. A publication that is not fresh still updates
        // the descriptors, but a woken worker goes back to waiting.
        if (fresh)
            ++share->generation;
        for (const auto& product : session.products) {
            const auto descriptor = product.installation();
            if (!descriptor.isObject())
                continue;
            // Each descriptor is filed under the product's key and, if it has one, under its
            // productId field too, so either finds it.
            share->descriptors[product.key()] = descriptor;
            const juce::String alternative = product.field("productId");
            share->descriptors[alternative.isNotEmpty() ? alternative : product.key()] = descriptor;
        }
        // The migration asks by the product's name ("Sonwick"), the catalogue
        // keys it by id ("sonwick"): the name finds it too, an id never losing
        // its place to another product's name.
        for (const auto& product : session.products) {
            const auto descriptor = product.installation();
            if (descriptor.isObject() && product.name.isNotEmpty())
                share->descriptors.emplace(product.name, descriptor);
        }
    }
    // Signalled after the lock is released, so a woken worker need not block on it.
    share->changed.notify_all();
}

bool Shell::working() const {
    return (installer != nullptr && installer->progress().busy) || !queue.products.isEmpty() ||
           !waitingForRead.empty() || migrationBusy();
}

// Kinds, as retryAfterDaw uses them: 0 installs, 1 removes, 2 moves to another folder, 3 removes
// unwanted formats. The first two have the progress subject as target; a move takes lastMove
// instead, because its subject is just "folders".
void Shell::armDawRetry(const InstallProgress& progress) {
    const juce::String& key = progress.subject;
    if (!progress.dawRetry) {
        // An operation that ended without asking for a retry cancels the pending one only if it
        // concerned the same target; others leave it waiting.
        const bool same = (dawRetry.target.isNotEmpty() && dawRetry.target == key) ||
                          (key == "folders" && dawRetry.kind == 2) || (key == "formats" && dawRetry.kind == 3);
        if (same) {
            const int kind = dawRetry.kind;
            resetDawRetry();
            dawRetry.kind = kind;
        }
        return;
    }
    int kind = progress.uninstalling ? 1 : 0;
    juce::String target = key;
    if (key == "formats") {
        kind = 3;
    } else if (key == "folders") {
        if (lastMove.isEmpty())
            return;
        kind = 2;
        target = lastMove;
    }
    // The same target again lengthens the wait; another target or kind starts over at the first
    // delay. folderChange is set only then, so repeats keep the value of the first attempt.
    if (dawRetry.kind == kind && dawRetry.target.isNotEmpty() && dawRetry.target == target) {
        ++dawRetry.attempts;
        dawRetry.delay = std::min(dawRetry.delay * 2, longestDawDelay);
    } else {
        dawRetry.kind = kind;
        dawRetry.target = target;
        dawRetry.attempts = 0;
        dawRetry.delay = firstDawDelay;
        dawRetry.folderChange = kind == 0 && progress.from == "preferences-folder";
    }
    dawRetry.seen = false;
    // Attempts 0 to 47 arm a retry; at 48 the record stays but is no longer armed.
    dawRetry.armed = dawRetry.attempts < dawTries;
    dawRetry.due = now() + dawRetry.delay;
}

// Passes the result through and, on success, notes operation and subject so that ownOperation can
// later tell this shell's operations from others.
bool Shell::startedHere(bool started) {
    if (started)
        tickSoon();
    if (started && installer != nullptr) {
        const auto now = installer->progress();
        ownStart = now.operation + ":" + now.subject;
    }
    return started;
}

bool Shell::ownOperation(const InstallProgress& progress) const {
    return ownStart.isNotEmpty() && ownStart == progress.operation + ":" + progress.subject;
}

// The kind survives the reset; everything else returns to its defaults.
void Shell::resetDawRetry() {
    const int kind = dawRetry.kind;
    dawRetry = DawRetry{};
    dawRetry.kind = kind;
}

// Kind and target are copied first, since a reset clears the target and the install callback may
// run later. Only an install waits for a recent reading; the other kinds act at once on what the
// session holds.
void Shell::retryAfterDaw() {
    const int kind = dawRetry.kind;
    const juce::String target = dawRetry.target;
    dawRetry.armed = false;
    dawRetry.seen = false;
    dawRetry.retrying = true;

    if (kind == 0) {
        juce::Component::SafePointer<Shell> self(this);
        const bool folderChange = dawRetry.folderChange;
        afterFreshRead(
            false,
            [self, target, folderChange] {
                if (self == nullptr)
                    return;
                const auto* product = findProduct(self->session, target);
                const int state =
                    product != nullptr ? installState(self->session.installed, product->installation()).state : 0;
                // Checked again after the reading, because the product may have changed or become
                // current meanwhile. A missing product has state 0, which is not installable.
                const bool applies = product != nullptr && !self->migrationBusy() && !self->installerProgress().busy &&
                                     (installable(state) || (folderChange && state == 2));
                const bool started = applies && self->startInstall(target, self->optionsFor(target, "daw-retry"));
                // An install that still applies but did not start keeps its target and attempt
                // count; one that no longer applies is forgotten.
                if (!started) {
                    self->dawRetry.retrying = false;
                    if (!applies)
                        self->resetDawRetry();
                }
                self->refreshNotices();
                self->refreshPage();
            },
            true);
        return;
    }

    bool started = false;
    if (installer != nullptr) {
        if (kind == 1) {
            if (session.installed.hasCopy(target))
                started = startedHere(installer->remove(target));
        } else if (kind == 2) {
            started = startedHere(installer->relocate(target));
        } else if (kind == 3) {
            // Worked out anew at each try, so formats wanted again or already gone are left out.
            const auto unwanted = formats::unwantedInstalled(session.installed);
            if (!unwanted.empty())
                started = startedHere(installer->removeFormats(unwanted));
        }
    }
    // Unlike an install, these kinds forget the retry whenever they do not start.
    if (!started)
        resetDawRetry();
    refreshNotices();
    refreshPage();
}

void Shell::betaInstallFailed(const juce::String& productId, const juce::String& detail) {
    // The choice is withdrawn first, because isChosen below reads it back and publicVersion must
    // see the product without its beta. An unknown product leaves the version empty in the
    // message.
    betaChoices().update(productId, false);
    juce::String version;
    if (auto* product = const_cast<ProductState*>(findProduct(session, productId))) {
        if (!beta::isChosen(productId))
            *product = product->withoutBeta();
        version = publicVersion(*product);
    }
    juce::String message = textWith(Text::betaInstallFailed, {{"version", version}});
    if (detail.isNotEmpty())
        message << " " << detail;
    refreshNotices();
    failOnRow(productId, message);
}

void Shell::failOnRow(const juce::String& productId, const juce::String& message) {
    actions.say(message);
    // Without an id there is no row to mark, so the message is only spoken.
    if (productId.isNotEmpty()) rowFailures[productId] = message;
    refreshPage();
}

}  // namespace torva::nexory::ui
