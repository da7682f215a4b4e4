/*
 * Finds former products, replaces them by the current ones and puts former copies back, with the
 * long work on one worker thread. Calls from the shell check whether the request is allowed,
 * gather the host's answers into a plan and launch a job; each job ends with a look that rebuilds
 * the lists the shell shows. The shared result is one snapshot under a mutex, nearly always
 * changed through edit, which also tells the host. The journal on disk has a lock of its own and
 * is read afresh before each use. While a DAW is busy the migration waits on a timer and then
 * starts by itself.
 */
#include "app/migration/win_engine.h"

#include <map>
#include <stdexcept>

#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/install/inventory.h"
#include "app/install/updater_service.h"
#include "app/install/windows/win_world.h"
#include "app/migration/legacy_steps.h"
#include "common/legacy/legacy_tables.h"
#include "common/legacy/legacy_uninstall_keys.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::migration {
namespace {

// The former products whose setups share an uninstall entry with this one,
// itself included.
std::set<std::string> sharingSetups(const std::string& product) {
    // Starts with the product itself, so it is in the result even when no table row names it. The
    // table is read once and not followed further: with rows {a, b} and {b, c}, asking for a gives
    // a and b.
    std::set<std::string> sharing{product};
    for (const auto& row : legacywin::formerUninstallKeys)
        if (legacywin::namesOneOf(row, product))
            for (const auto other : row.products)
                if (!other.empty()) sharing.insert(std::string(other));
    return sharing;
}

juce::String text(std::string_view view) { return juce::String(view.data(), view.size()); }

void gestureOf(const char* kind, const juce::String& product, const juce::String& formats, const char* step,
               const juce::String& result, const juce::String& cause, const juce::String& detail) {
    Gesture gesture;
    gesture.kind = kind;
    gesture.from = "migration";
    gesture.product = product.toStdString();
    gesture.formats = formats.toStdString();
    gesture.step = step;
    gesture.result = result.toStdString();
    gesture.cause = cause.toStdString();
    gesture.detail = detail.toStdString();
    gesture.write();
}

// A cause not listed here, an empty one included, counts as stage 2.
int stageOf(const std::string& word) {
    if (word == "service") return 4;
    if (word == "service-refused" || word == "other-copy" || word == "not-movable") return 3;
    if (word == "internal") return 7;
    return 2;
}


// The fields the shell and the bell read, kept in step with the engine's own.
void deriveShellFields(Snapshot& s) {
    // Rebuilt from nothing at each change, so these fields cannot drift from the items and steps.
    // The count covers just the items with status 0.
    s.products.clear();
    s.count = 0;
    for (auto& item : s.items) {
        s.products.addIfNotAlreadyThere(item.product);
        s.count += item.status == 0 ? 1 : 0;
        // Cleared first, because an item without a matching step must not keep the marks of an
        // earlier run.
        item.done = item.failed = false;
        item.step = 0;
        for (const auto& step : s.steps) {
            if (step.product != item.identity) continue;
            item.done = step.state == StepState::done;
            item.failed = step.state == StepState::failed;
            item.step = step.state == StepState::keptByAnswer ? 3 : 0;
        }
    }
}

}  // namespace

// These words are stored in the journal with a restored product, so changing one would leave older
// entries with a different word.
const char* reasonWord(RestoreReason reason) {
    switch (reason) {
    case RestoreReason::sound: return "sound";
    case RestoreReason::crash: return "crash";
    case RestoreReason::missing: return "missing";
    case RestoreReason::project: return "project";
    case RestoreReason::other: return "other";
    }
    // Reached just for a value outside the enumeration.
    return "other";
}

WinEngine::WinEngine(Host h, Roots r, EngineSeams s)
    : host(std::move(h)), roots(std::move(r)), seams(std::move(s)), settingsFolder(host.dataFolder.toStdString()) {
    // The parameters have been moved from by now, so the body reads the members.
    driver.installer = host.installer;
    driver.links = host.links;
    // The driver gets the address of the flag, so it sees a stop that is asked for while its work
    // runs.
    driver.stopping = &stopping;
    driver.pause = seams.pause;
}

WinEngine::~WinEngine() {
    // The timer goes first so that it cannot launch another job. Then the flag asks the running
    // job to end, and the join waits for it: destroying a thread that is still joinable would
    // terminate the program.
    stopTimer();
    stopping.exchange(true);
    if (worker.joinable()) worker.join();
}

std::int64_t WinEngine::now() const {
    return seams.nowMs ? seams.nowMs() : static_cast<std::int64_t>(juce::Time::currentTimeMillis());
}

// Collects what the host can answer before the job begins, so the worker reads the plan and not
// these callbacks. Callers make it before they take the mutex, so no host code runs under it.
Plan WinEngine::makePlan(bool withBetas) const {
    Plan plan;
    plan.betas = withBetas;
    if (host.catalogue) plan.text = host.catalogue();
    if (host.folders) plan.folders = host.folders();
    if (host.descriptor)
        for (const auto& row : legacywin::legacyProducts) {
            const juce::String name = text(row.familyName);
            if (plan.deliveries.find(name) == plan.deliveries.end()) plan.deliveries[name] = host.descriptor(name);
        }
    return plan;
}

// The change runs under the mutex, so it must not call edit or snapshot itself: a std::mutex
// cannot be locked twice by one thread.
void WinEngine::edit(const std::function<void(Snapshot&)>& change) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        change(state);
        deriveShellFields(state);
        ++state.revision;
    }
    // Told after the lock is released, so a host that answers by asking for the snapshot does not
    // block on it.
    published();
}

void WinEngine::published() {
    if (host.changed) host.changed();
}

Snapshot WinEngine::snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return state;
}

// Goes by the current product's name, so when two former products are replaced by the same one,
// both of their steps change together.
void WinEngine::steps(const juce::String& name, StepState to, const juce::String& format, const juce::String& reason) {
    edit([&](Snapshot& s) {
        for (auto& step : s.steps)
            if (step.name == name) {
                step.state = to;
                step.format = format;
                step.reason = reason;
            }
    });
}

void WinEngine::jobFailed(const std::string& what) {
    logLine("migration: the engine stopped: " + what);
    Gesture gesture;
    gesture.kind = "migration";
    gesture.from = "migration";
    gesture.result = "failed";
    gesture.cause = "internal";
    gesture.step = "engine-job";
    gesture.detail = what;
    gesture.write();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Only a running migration turns into a failure. An exception in a look or a restore is
        // logged but leaves the state as it was, with nothing to publish.
        if (state.state != 5) return;
        state.state = 8;
        state.failureStage = 7;
        state.detail = "the engine stopped: " + juce::String(what);
        ++state.revision;
    }
    published();
}

void WinEngine::launch(std::function<void()> job) {
    // Assigning to a thread that is still joinable would terminate the program, so the earlier
    // worker, finished or about to be, is joined first.
    if (worker.joinable()) worker.join();
    // Set before the thread exists, so a call right after this one already finds the engine busy.
    busy.exchange(true);
    worker = std::thread([this, job = std::move(job)] {
        // An exception that left the thread function would end the whole program; here it becomes
        // a recorded failure and the loop goes on to clear busy.
        const auto guarded = [this](const std::function<void()>& run) {
            try {
                run();
            } catch (const std::exception& e) {
                jobFailed(e.what());
            } catch (...) {
                jobFailed("not a standard exception");
            }
        };
        guarded(job);
        for (;;) {
            std::unique_ptr<Plan> next;
            {
                // Taking the last pending look and clearing busy under one
                // lock: a look queued meanwhile is never lost.
                std::lock_guard<std::mutex> lock(mutex);
                next = std::move(pending);
                // When the engine is stopping, a look still queued is dropped and the worker ends.
                if (next == nullptr || stopping.load()) {
                    busy.exchange(false);
                    return;
                }
            }
            // Runs outside the lock and then goes round again, since another look may have been
            // queued in the meantime.
            guarded([this, &next] { look(*next, true); });
        }
    });
}

void WinEngine::lookSoon(Plan plan) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Tested under the same mutex the worker holds while it clears busy, so the plan is either
        // picked up by that worker or launched here.
        if (busy.load()) {
            // There is one place in the queue: a newer plan replaces one still waiting.
            pending = std::make_unique<Plan>(std::move(plan));
            return;
        }
    }
    launch([this, plan = std::move(plan)] { look(plan, true); });
}

void WinEngine::refresh() {
    Plan plan = makePlan(false);
    // The first refresh that finds the engine idle also finishes what an earlier run left undone,
    // before its look scans anything.
    if (!finishedEarlierWork) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (busy.load()) {
                pending = std::make_unique<Plan>(std::move(plan));
                return;
            }
        }
        // Set just when that job is really launched; a refresh that was merely queued leaves it
        // for the next one.
        finishedEarlierWork = true;
        launch([this, plan = std::move(plan)] {
            putBackUnfinished(roots, settingsFolder);
            look(plan, true);
        });
        return;
    }
    lookSoon(std::move(plan));
}

// True means accepted, which may also be a wait for the DAW to close; false leaves everything
// unchanged.
bool WinEngine::start(bool withBetas) {
    if (busy.load()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state.state != 2) return false;
        bool ready = false;
        // One item with status 0 is enough, but a beta counts just when betas are accepted: with
        // nothing but betas found and withBetas false, the call is refused.
        for (const auto& item : state.items) ready = ready || (item.status == 0 && (!item.beta || withBetas));
        if (!ready) return false;
    }
    // Kept as members because go may run again later from the timer, with no caller to pass them.
    betas = withBetas;
    answer = replace::Answer::none;
    go();
    return true;
}

void WinEngine::go() {
    // Waits in state 3 and tries again every second. No job runs during the wait, so busy stays
    // false.
    if (host.dawBusy && host.dawBusy()) {
        edit([](Snapshot& s) {
            s.state = 3;
            s.unknown.clear();
        });
        startTimer(1000);
        return;
    }
    Plan plan = makePlan(betas);
    // Copied on this thread, so the worker does not read a member that a later call may set.
    const replace::Answer taken = answer;
    // The state turns to 5 before the thread starts; jobFailed relies on it to tell a migration
    // from other jobs.
    edit([](Snapshot& s) {
        s.state = 5;
        s.progress = 0;
        s.detail = {};
        s.unknown.clear();
        s.steps.clear();
    });
    launch([this, plan = std::move(plan), taken] {
        migrate(plan, taken);
        // Passing false keeps a finished state 6 on show; the next refresh replaces it.
        look(plan, false);
    });
}

void WinEngine::timerCallback() {
    // The timer keeps running here, so the test is made again a second later.
    if (busy.load()) return;
    const int now = snapshot().state;
    if (now == 3) {
        if (host.dawBusy && host.dawBusy()) return;
        // Stopped before go, which starts it again if the DAW has come back in the meantime.
        stopTimer();
        go();
        return;
    }
    stopTimer();
}

// Ends the display of a failed run; in any other state the call does nothing.
void WinEngine::acknowledge() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state.state != 7 && state.state != 8) return;
        // A look leaves states 7 and 8 alone, so the state goes back to 0 first and the refresh
        // can then settle on 1 or 2.
        state.state = 0;
        ++state.revision;
    }
    published();
    refresh();
}

// Runs the whole migration again with the user's answer for the copies in question. Without open
// questions there is nothing to answer, so the call is ignored.
void WinEngine::retry(bool replaceCopies) {
    if (busy.load()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state.unknown.empty()) return;
    }
    answer = replaceCopies ? replace::Answer::replace : replace::Answer::keep;
    go();
}

// The tests go from the engine's own state to the product and last to the DAW, so a refusal names
// the first reason that applies and nothing has been touched by then.
RestoreResult WinEngine::restore(const juce::String& productId, RestoreReason reason) {
    if (busy.load()) return RestoreResult::busy;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // State 3 is a migration waiting for the DAW; no job runs then, so the busy flag alone
        // would let a restore in.
        if (state.state == 5 || state.state == 3) return RestoreResult::busy;
        bool restorable = false;
        for (const auto& entry : state.restorables) restorable = restorable || (entry.productId == productId && entry.canRestore);
        if (!restorable) return RestoreResult::refused;
    }
    if (host.dawBusy && host.dawBusy())
        return host.dawSilent && host.dawSilent() ? RestoreResult::agentSilent : RestoreResult::dawOpen;
    Plan plan = makePlan(false);
    launch([this, plan = std::move(plan), productId, reason] {
        putBack(plan, productId, reason);
        look(plan, false);
    });
    return RestoreResult::started;
}

// Only notes the mark in memory; the look that follows writes it to the journal through
// flushMarks.
void WinEngine::retryCardSeen(const juce::String& item) {
    Plan plan = makePlan(false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        cardSeen.insert(item.toStdString());
    }
    lookSoon(std::move(plan));
}

void WinEngine::declineRetry(const juce::String& item) {
    Plan plan = makePlan(false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Ignored while a migration runs or waits.
        if (state.state == 5 || state.state == 3) return;
        // A mark not yet written is withdrawn too, or the next flush would set it in the journal.
        cardSeen.erase(item.toStdString());
        declined.insert(item.toStdString());
    }
    lookSoon(std::move(plan));
}

void WinEngine::flushMarks() {
    std::set<std::string> seen, withdrawn;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping empties both sets in one step under the mutex, which is released before the
        // journal is locked, so the two locks are never held together here.
        seen.swap(cardSeen);
        withdrawn.swap(declined);
    }
    if (seen.empty() && withdrawn.empty()) return;
    std::lock_guard<std::mutex> lock(journalLock());
    // Without a journal there is no entry to mark, and none is created for it.
    if (!platform::fileExists(platform::joinPath(settingsFolder, "migration.json"))) return;
    Journal journal = readJournal(settingsFolder);
    for (auto& entry : journal.restored)
        if (seen.count(entry.identity.toStdString()) != 0) entry.cardSeen = true;
    // Only entries put back after the last install lose the mark: with an install at 1000, an
    // entry at 1200 is changed and one at 900 stays. This runs after the seen marks, so a
    // withdrawal has the last word.
    for (const auto& identity : withdrawn) {
        const std::int64_t installed = lastInstalled(journal, juce::String(identity));
        for (auto& entry : journal.restored)
            if (entry.identity.toStdString() == identity && entry.cardSeen && entry.at > installed) entry.cardSeen = false;
    }
    (void)writeJournal(settingsFolder, journal);
}

void WinEngine::look(const Plan& plan, bool afterRefresh) {
    // Comes first, so the journal read below already holds the new marks.
    flushMarks();
    const auto copies = scan(roots, plan.folders);
    Journal journal;
    {
        std::lock_guard<std::mutex> lock(journalLock());
        journal = readJournal(settingsFolder);
    }
    const auto entries = storeEntries(roots);
    const std::int64_t at = now();
    LookLists lists = lookLists(plan, copies, journal, entries, roots, at);
    edit([&](Snapshot& s) {
        s.items = std::move(lists.items);
        s.betasFound = lists.betasFound;
        s.restorables = std::move(lists.restorables);
        s.restored = std::move(lists.retryCards);
        // States 3, 5, 7 and 8 are left alone, so a look cannot hide a wait, a running migration
        // or a failure. State 6 gives way just to a refresh, not to the look that ends its own
        // job.
        if (s.state == 0 || s.state == 1 || s.state == 2 || (afterRefresh && s.state == 6))
            s.state = s.items.empty() ? 1 : 2;
    });
    if (afterRefresh && !settingsFolder.empty()) {
        const std::string reserve =
            platform::joinPath(platform::joinPath(settingsFolder, "Anciennes versions"), "account");
        // The clock is in milliseconds and the reserve is given seconds. A day that cannot be
        // deleted is logged and does not change the state.
        const auto purged = purgeReserveDays(reserve, at / 1000);
        if (purged.failed > 0)
            logLine("migration: " + std::to_string(purged.failed) + " day(s) of the account's reserve could not be deleted (" +
                    std::to_string(purged.firstError) + ")");
    }
    if (seams.looked) seams.looked(afterRefresh);
}

void WinEngine::migrate(const Plan& plan, replace::Answer taken) {
    Journal journal;
    {
        std::lock_guard<std::mutex> lock(journalLock());
        journal = readJournal(settingsFolder);
    }
    const auto copies = scan(roots, plan.folders);

    // One request per current product, in order of first appearance; its rows.
    std::vector<replace::Request> requests;
    std::map<std::string, std::vector<const legacywin::LegacyProduct*>> rowsOf;
    // Two passes put the betas behind all other products, and the second runs just when they were
    // accepted.
    for (const bool betaPass : {false, true}) {
        if (betaPass && !plan.betas) break;
        for (const auto& row : legacywin::legacyProducts) {
            if (row.beta != betaPass) continue;
            const juce::String name = text(row.familyName);
            const juce::var delivery = plan.deliveryOf(name);
            // A product the user put back after its last install is not replaced again.
            if (putBackSinceInstall(journal, text(row.id))) continue;
            const juce::StringArray offered = formatsOf(delivery);
            bool found = false;
            // A copy counts just when the current product is offered in its format, so a former
            // format with no successor does not cause a request.
            for (const auto& copy : copies)
                found = found || (copy.product == &row && offered.contains(text(copy.format->id)));
            if (!found) continue;
            const std::string key = name.toStdString();
            // Two former products with the same family name give one request and two rows, so the
            // current product is installed once while both steps are shown.
            if (rowsOf.find(key) == rowsOf.end()) {
                replace::Request request;
                request.productId = key;
                request.from = "migration";
                request.migration = true;
                request.formerBetas = plan.betas;
                requests.push_back(request);
            }
            rowsOf[key].push_back(&row);
        }
    }

    edit([&](Snapshot& s) {
        s.steps.clear();
        for (const auto& request : requests)
            for (const auto* row : rowsOf[request.productId])
                s.steps.push_back({text(row->id), juce::String(request.productId), StepState::waiting, {}, {}});
    });
    // The look that ends this job turns state 0 into 1 or 2.
    if (requests.empty()) {
        edit([](Snapshot& s) { s.state = 0; });
        return;
    }

    juce::String summary;
    int done = 0;
    const int total = static_cast<int>(requests.size());
    const auto lookOne = [&](const replace::Request& request) {
        juce::String ignored;
        const juce::String name(request.productId);
        return driver.runInstaller(plan, name, plan.deliveryOf(name), request.answer, true, ignored, {});
    };
    const auto installOne = [&](const replace::Request& request) {
        const juce::String name(request.productId);
        const juce::var delivery = plan.deliveryOf(name);
        steps(name, StepState::running, {}, {});
        juce::String failure;
        const auto outcome = driver.runInstaller(plan, name, delivery, request.answer, false, failure, [&](int p) {
            // Each request has an equal share: with four requests, one done and the second at 50,
            // the progress is (100 + 50) / 4 = 37.
            edit([&](Snapshot& s) { s.progress = (done * 100 + p) / total; });
        });
        // The same sorting of outcomes is made below for the step state and again for the totals;
        // the three must agree.
        const juce::String word = outcome.code == 1 ? "done" : outcome.code == 2 ? "asked" : isEmptyOutcome(outcome) ? "kept" : "failed";
        Gesture gesture;
        gesture.kind = "install";
        gesture.from = "migration";
        gesture.product = request.productId;
        gesture.version = delivery.getProperty("version", {}).toString().toStdString();
        gesture.result = word.toStdString();
        gesture.detail = failure.toStdString();
        gesture.cause = outcome.step.cause;
        gesture.step = outcome.step.step;
        gesture.formats = outcome.step.format;
        gesture.code = outcome.step.code;
        gesture.write();
        if (word == "failed") {
            summary += (summary.isEmpty() ? "" : "; ") +
                       (failure.isNotEmpty() ? failure : name + ": " + juce::String(outcome.step.cause));
            if (!outcome.everythingPutBack) summary += " (NOT everything put back)";
        }
        // An outcome with code 2 goes back to waiting, because it needs the user's answer before
        // it can go on.
        const StepState to = outcome.code == 1   ? StepState::done
                              : outcome.code == 2 ? StepState::waiting
                              : isEmptyOutcome(outcome) ? StepState::keptByAnswer
                                                      : StepState::failed;
        steps(name, to, juce::String(outcome.step.format), juce::String(outcome.step.cause));
        // Failed and kept requests count too, so the bar moves on whatever the outcome.
        ++done;
        edit([&](Snapshot& s) { s.progress = done * 100 / total; });
        return outcome;
    };
    const RunResult run = runRequestList(requests, taken, lookOne, installOne, [this] { return stopping.load(); });

    std::vector<Snapshot::UnknownCopy> questions;
    for (const auto& copy : run.questions) {
        const juce::String path(copy.path);
        // Both kinds of separator are accepted: "C:/Plug/x.vst3" gives the folder "C:/Plug" and
        // the file "x.vst3". Without a separator the folder stays empty.
        const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
        Snapshot::UnknownCopy question;
        question.name = juce::String(copy.product);
        question.format = juce::String(copy.format);
        question.folder = cut >= 0 ? path.substring(0, cut) : juce::String();
        question.fileName = cut >= 0 ? path.substring(cut + 1) : path;
        question.beta = copy.kind == "beta" || juce::String(copy.version).endsWith("-beta");
        questions.push_back(std::move(question));
    }

    bool failed = false, allPutBack = true, anyDone = false;
    int stage = 0;
    for (const auto& [request, outcome] : run.results) {
        anyDone = anyDone || outcome.code == 1;
        if (outcome.code == 1 || outcome.code == 2 || isEmptyOutcome(outcome)) continue;
        // The first failure sets the stage shown, while a single one that was not fully put back
        // is enough to clear allPutBack.
        if (!failed) stage = stageOf(outcome.step.cause);
        failed = true;
        allPutBack = allPutBack && outcome.everythingPutBack;
    }

    bool programs = true;
    if (anyDone) {
        // Scanned again, because the copies found before the installs no longer show what is left.
        const auto after = scan(roots, plan.folders);
        std::set<std::string> asked;
        std::vector<std::string> ids;
        for (const auto& [request, outcome] : run.results) {
            if (outcome.code != 1) continue;
            for (const auto* row : rowsOf[request.productId]) {
                const std::string id(row->id);
                if (!asked.insert(id).second) continue;
                // Former products can share an uninstall entry, so a request is sent just when no
                // copy of any of them remains: if a and b share one and a copy of b is left, a is
                // skipped.
                const auto sharing = sharingSetups(id);
                bool remains = false;
                for (const auto& copy : after) remains = remains || sharing.count(std::string(copy.product->id)) != 0;
                if (!remains) ids.push_back(legacyRequestId("programs-aside", {id}));
            }
        }
        // An entry that is absent counts as settled. Any other reply leaves the migration finished
        // but shows stage 5.
        for (const auto& reply : sendLegacyRequests(roots, ids))
            programs = programs && (reply.rfind("done", 0) == 0 || reply == "absent");
    }

    const std::int64_t at = now();
    edit([&](Snapshot& s) {
        s.unknown = std::move(questions);
        s.detail = summary;
        // No results means no request was carried out: the offer stays open in state 2, together
        // with any questions for retry.
        if (run.results.empty()) {
            s.state = 2;
            s.failureStage = 0;
        } else if (failed) {
            // One failure decides the whole run, even when other products were installed: 7 when
            // everything that failed was put back, 8 when something was not.
            s.state = allPutBack ? 7 : 8;
            ++s.failuresInARow;
            s.failureStage = stage;
            s.progress = 0;
        } else {
            s.state = 6;
            s.progress = 100;
            s.failuresInARow = 0;
            s.failureStage = programs ? 0 : 5;
            // The date is set just when this run replaced something; otherwise an empty time is
            // stored.
            s.keptUntil = anyDone ? juce::Time(static_cast<juce::int64>(at + keptMs)) : juce::Time();
        }
    });
}

// Matches by name ignoring case or by the delivery's own productId, which is skipped when empty.
// The formats are in lower case, each listed once.
juce::StringArray WinEngine::installedFormats(const juce::String& name, const juce::var& delivery) const {
    juce::StringArray found;
    if (host.inventory == nullptr) return found;
    const juce::String key = delivery.getProperty("productId", {}).toString();
    for (const auto& copy : host.inventory->snapshot().copies)
        if (!copy.excluded && (copy.productId.equalsIgnoreCase(name) || (key.isNotEmpty() && copy.productId == key)))
            found.addIfNotAlreadyThere(copy.format.toLowerCase());
    return found;
}

void WinEngine::putBack(const Plan& plan, const juce::String& product, RestoreReason reason) {
    // Names the product as not finished before any work, so the restore page shows it as running
    // and not an older outcome.
    edit([&](Snapshot& s) {
        s.state = 0;
        s.restoreProduct = product;
        s.restoreFinished = false;
        s.restoreFormats.clear();
    });
    const auto* row = legacywin::productById(product.toStdString());
    // An unknown product ends as finished with no formats, which the restore page titles as a
    // failure.
    if (row == nullptr) {
        edit([&](Snapshot& s) {
            s.restoreProduct = product;
            s.restoreFinished = true;
            s.restoreFormats.clear();
        });
        return;
    }
    const juce::String name = text(row->familyName);
    std::vector<Record> records;
    {
        std::lock_guard<std::mutex> lock(journalLock());
        records = restorableRecords(readJournal(settingsFolder), product);
    }
    juce::StringArray formats;
    for (const auto& record : records) formats.addIfNotAlreadyThere(record.format);
    const auto entries = storeEntries(roots);
    // Read before anything is removed, since a format taken away below would be missing from the
    // list.
    const juce::StringArray currentFormats = installedFormats(name, plan.deliveryOf(name));

    std::vector<Snapshot::FormatResult> results;
    bool anyBack = false;
    for (const auto& format : formats) {
        std::vector<const Record*> ofFormat;
        for (const auto& record : records)
            if (record.format == format) ofFormat.push_back(&record);
        // Every record of the format is checked before the current edition is removed. One
        // obstacle leaves the whole format as it is, with result 1, and the next format is tried.
        std::string obstacle;
        for (const auto* record : ofFormat)
            if (obstacle = restoreObstacle(*record, entries, roots); !obstacle.empty()) break;
        if (!obstacle.empty()) {
            gestureOf("restore", product, format, "check", "left-as-it-is", juce::String(obstacle),
                      "looked at before the Harbelle's edition leaves: nothing was touched");
            logLine("migration: restore of " + product.toStdString() + " " + format.toStdString() + " not started (" +
                    obstacle + ")");
            results.push_back({format, 1});
            continue;
        }
        // A former beta does not have the current edition removed for it.
        if (!row->beta) (void)driver.removeFormat(plan, name, format);
        bool allBack = true, someBack = false;
        for (const auto* record : ofFormat) {
            std::string reply = putBackOne(*record, roots);
            // Something is still in the former copy's place: the format is removed once more and
            // the record tried a second time, but no further.
            if (reply == "occupied" && !row->beta) {
                (void)driver.removeFormat(plan, name, format);
                reply = putBackOne(*record, roots);
            }
            reportStep("restore", *record, reply);
            // An absent reply still counts as back when the record has no operation, or when its
            // path exists already.
            const bool back = reply == "done" ||
                              (reply == "absent" && (record->operation.isEmpty() ||
                                                     platform::entryKind(record->path.toStdString()) !=
                                                         platform::EntryKind::missing));
            allBack = allBack && back;
            someBack = someBack || back;
            // Read and written anew for each record, so what is already put back stays recorded if
            // a later one fails, and changes made to the journal in between are kept.
            std::lock_guard<std::mutex> lock(journalLock());
            Journal journal = readJournal(settingsFolder);
            // All seven fields must agree, because one product and format can have several records
            // that differ just in place, stamp or time.
            for (auto& entry : journal.records)
                if (entry.identity == record->identity && entry.format == record->format && entry.where == record->where &&
                    entry.state == record->state && entry.stamp == record->stamp && entry.at == record->at &&
                    entry.path == record->path) {
                    // A copy that is back is not offered again, nor is one that is gone. With any
                    // other reply the record keeps its state and nothing is written.
                    if (back)
                        entry.state = "restored";
                    else if (reply == "expired" || reply == "absent")
                        entry.state = "deleted";
                    else
                        break;
                    (void)writeJournal(settingsFolder, journal);
                    break;
                }
        }
        // When part of a format did not come back, the current edition is installed again, so the
        // user is not left with half of it.
        const bool reinstalled = !allBack && !row->beta && driver.reinstallFormat(plan, name, format);
        // With two records of which one came back, a reinstall that works gives 1 and one that
        // fails gives 2. For a beta the result is 1, as its current edition was not removed.
        results.push_back({format, allBack ? 0 : row->beta || reinstalled ? 1 : 2});
        // The reinstall sets aside again what came back of the format.
        anyBack = anyBack || (someBack && !reinstalled);
    }
    // The current edition's formats the former edition never had stay as
    // they are; the result says so, or the user would take the restore for
    // the whole product.
    if (!row->beta)
        for (const auto& format : currentFormats)
            if (!formats.contains(format)) results.push_back({format, 3});
    (void)sendLegacyRequests(roots, {legacyRequestId("programs-restore", {product.toStdString()})});
    // Recorded just when something of the former edition stays in place; migrate asks this journal
    // before it replaces a product again.
    if (anyBack) {
        std::lock_guard<std::mutex> lock(journalLock());
        Journal journal = readJournal(settingsFolder);
        journal.restored.push_back({product, reasonWord(reason), now(), false});
        (void)writeJournal(settingsFolder, journal);
    }
    // Marked finished last, after the journal is written, so the look that follows reads the new
    // entry.
    edit([&](Snapshot& s) {
        s.restoreProduct = product;
        s.restoreFinished = true;
        s.restoreFormats = results;
    });
}

// Apart from the updates folder the roots keep their default values, and no seams are passed.
std::unique_ptr<Engine> makeEngine(Host host) {
    Roots roots;
    roots.updatesFolder = updatesFolder();
    return std::make_unique<WinEngine>(std::move(host), std::move(roots));
}

}  // namespace torva::nexory::migration
