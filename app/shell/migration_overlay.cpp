// The shell's side of the migration screen: the view and its callbacks, the
// migration actions of the page table, when the screen shows, and the
// question about copies nobody recognises.
#include "app/shell/shell.h"

#include <algorithm>

#include "app/actions/pressed_failures.h"

#include "app/actions/open_link.h"
#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/look/actions_menu.h"
#include "app/look/controls.h"
#include "app/look/text_lookup.h"
#include "app/migration/migration_attempts.h"
#include "app/pages/home/notices.h"
#include "app/shell/migration_trace.h"
#include "app/store/formats/builds.h"
#include "platform/base/win_path.h"

namespace torva::nexory::ui {
namespace {

// Turns the JUCE strings into standard ones and writes one gesture record. An empty product or
// detail, passed as {}, is written as an empty string.
void writeGesture(const char* kind, const char* from, const juce::String& product, const char* step,
                  const juce::String& result, const juce::String& detail) {
    Gesture gesture;
    gesture.kind = kind;
    gesture.from = from;
    gesture.product = product.toStdString();
    gesture.step = step;
    gesture.result = result.toStdString();
    gesture.detail = detail.toStdString();
    gesture.write();
}

// Compares field by field and in order: two lists of different length, or the same notices in
// another order, count as different. migrationTick refreshes the notices on this answer, so a new
// field of Notice that can change on screen has to be compared here too.
bool sameNotices(const std::vector<Notice>& a, const std::vector<Notice>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Notice& x, const Notice& y) {
        return x.kind == y.kind && x.key == y.key && x.title == y.title && x.picture == y.picture &&
               x.detail == y.detail && x.action == y.action && x.from == y.from && x.to == y.to && x.flag == y.flag &&
               x.incomplete == y.incomplete && x.note == y.note;
    });
}

// What the home page's offers read of the migration: the products it
// handles and the former editions it put back.
juce::StringArray homeMigrationFacts(const migration::Snapshot& snapshot) {
    // Each restored entry becomes one string, its parts separated by newlines, and a set flag adds
    // a word. An entry whose "due" turns true therefore gives a different string, and
    // migrationTick sees that the home page has to be drawn again.
    juce::StringArray facts = snapshot.products;
    for (const auto& entry : snapshot.restored)
        facts.add(entry.identity + "\n" + entry.productId + (entry.retry ? "\nretry" : "") + (entry.due ? "\ndue" : ""));
    return facts;
}

// Counts the items that are neither done nor failed: of five items with two done and one failed,
// two are pending.
int pendingItems(const migration::Snapshot& snapshot) {
    int pending = 0;
    for (const auto& item : snapshot.items)
        pending += !item.done && !item.failed ? 1 : 0;
    return pending;
}

}  // namespace

// Reads the snapshot kept in the session, not the engine, so the answer is as old as the last
// migrationTick that took a snapshot over.
bool Shell::migrationHasSomethingToShow() const { return migrationScreenHasWork(session.migration); }

// Wires the migration screen and the migration entries of the page table to the engine. The calls
// handed to the view hold a SafePointer, which turns null once the shell is deleted, so each one
// that needs the shell tests it first.
void Shell::buildMigration() {
    juce::Component::SafePointer<Shell> self(this);
    MigrationColumn::Calls calls;
    calls.start = [self](bool betas) {
        if (self == nullptr)
            return;
        // Kept for later: migrationTick passes it to the trace, and the start from the help tips
        // asks with the same choice.
        self->migrationBetas = betas;
        // The failure of an earlier press goes before the new attempt, so startFailure gives back
        // an empty string unless this press fails as well.
        self->rowFailures.erase(pressed::migrationStart());
        // Without an engine the press counts as not started and gets the same failure text as a
        // refused start.
        const bool started = self->migrationEngine != nullptr && self->migrationEngine->start(betas);
        writeGesture("migration", "migration-screen", {}, "", started ? "started" : "not-started",
                     betas ? "betas asked too" : "betas not asked");
        if (!started)
            self->failOnRow(pressed::migrationStart(), text(Text::installRetry));
        self->migrationTick();
    };
    calls.startFailure = [self] {
        if (self == nullptr)
            return juce::String();
        const auto found = self->rowFailures.find(pressed::migrationStart());
        return found != self->rowFailures.end() ? found->second : juce::String();
    };
    calls.chooseFolders = [self] {
        if (self == nullptr)
            return;
        // The switch is turned on only when both actions are set and it is still off; the account
        // page opens over the migration in either case.
        if (self->actions.folders && self->actions.setCustomFolders && !self->actions.folders().chosenOn)
            self->actions.setCustomFolders(true);
        self->showOverMigration(Page::account, "migration");
    };
    calls.loginItems = [] {
        juce::URL("x-apple.systempreferences:com.apple.LoginItems-Settings.extension").launchInDefaultBrowser();
    };
    calls.scanAgain = [self] {
        if (self == nullptr)
            return;
        if (self->migrationEngine != nullptr)
            self->migrationEngine->refresh();
        self->migrationTick();
    };
    calls.acknowledge = [self] {
        if (self == nullptr)
            return;
        if (self->migrationEngine != nullptr)
            self->migrationEngine->acknowledge();
        self->migrationTick();
    };
    calls.help = [self] {
        if (self != nullptr)
            self->showOverMigration(Page::help, {});
    };
    calls.installer = [self] {
        if (self != nullptr)
            openLink(storeSiteAddress(self->session.origin), "installer");
    };
    calls.skip = [self] {
        if (self != nullptr)
            self->skipMigration();
    };

    // The view comes from a factory that may be unset or give null. migrationView then stays null,
    // and updateMigrationView, skipMigration and closeMigrationCard all return at once.
    if (parts.migrationView) {
        migrationView = parts.migrationView(
            session, std::move(calls), [self] {
                if (self != nullptr)
                    self->leaveMigration();
            },
            [self] {
                if (self != nullptr)
                    self->closeMigrationCard();
            },
            pictures);
        // Added hidden; updateMigrationView is what makes it visible.
        if (migrationView != nullptr)
            addChildComponent(*migrationView);
    }

    // The way back from a page opened over the migration. It clears only the aside mark: the shown
    // mark was kept while the user was away, so the screen returns.
    migrationLink = backLink(text(Text::migrationBack), [self] {
        if (self == nullptr)
            return;
        self->migrationAside = false;
        self->updateMigrationView();
    });
    addChildComponent(*migrationLink);

    actions.restore = [this](const juce::String& productId, migration::RestoreReason reason) {
        return restore(productId, reason);
    };
    actions.migrationPending = [this] {
        // True only when a migration screen is set aside behind another page and still has
        // something to show; the caller then learns that the screen is about to come back.
        if (!(migrationShown && migrationAside && migrationHasSomethingToShow()))
            return false;
        juce::Component::SafePointer<Shell> shell(this);
        // The view changes only after the caller's own handler has returned, and the shell may be
        // gone by then, hence the SafePointer.
        juce::MessageManager::callAsync([shell] {
            if (shell == nullptr)
                return;
            shell->migrationAside = false;
            shell->updateMigrationView();
        });
        return true;
    };
    actions.dismissMoved = [this] {
        writeGesture("note", "bell", {}, "moved-notice", "closed", {});
        // The record is read first and written back whole, so its other fields survive the
        // dismissal.
        auto record = movedNotice();
        record.dismissed = true;
        movedNoticeSetting(record);
        // Cleared before the two refreshes, so that both work from the session as it is after the
        // dismissal.
        session.movedNoticeRecent = false;
        refreshNotices();
        refreshPage();
    };
    // The help tips' "start the migration": the user's last betas choice,
    // and a tick that brings the screen of a started migration.
    actions.startMigration = [this] {
        // Unlike the button of the screen, this start writes no gesture and sets no row failure;
        // the caller gets the result and deals with it.
        const bool started = migrationEngine != nullptr && migrationEngine->start(migrationBetas);
        migrationTickSoon();
        return started;
    };
    // Brings the screen back when it has something to show, whether its cross
    // closed it for this run, the user went from it to another page, or it
    // waits with former betas only.
    actions.resumeMigration = [this] {
        if (migrationView == nullptr)
            return;
        // Both marks are dropped even when there is nothing to show yet, so the next changed tick
        // hands migrationMarksAfter a screen that is not closed.
        migrationClosed = false;
        session.migrationPutOff = false;
        if (migrationHasSomethingToShow()) {
            migrationShown = true;
            migrationAside = false;
        }
        updateMigrationView();
        refreshNotices();
    };
    actions.retryMigration = [this](const juce::String& item) {
        if (migrationEngine == nullptr)
            return;
        writeGesture("migration", "retry", item, "", "asked", {});
        // Cleared before the tick is asked for: migrationTick passes migrationClosed on to
        // migrationMarksAfter, and a mark left set would still report the screen as closed by the
        // user.
        migrationClosed = false;
        session.migrationPutOff = false;
        migrationEngine->retryCardSeen(item);
        migrationEngine->refresh();
        migrationTickSoon();
    };
}

// Passes the request to the engine and records its answer. Without an engine it is refused and no
// gesture is written.
migration::RestoreResult Shell::restore(const juce::String& productId, migration::RestoreReason reason) {
    if (migrationEngine == nullptr)
        return migration::RestoreResult::refused;
    const auto result = migrationEngine->restore(productId, reason);
    // The gesture knows three words only: busy, dawOpen and agentSilent are all written as "busy",
    // and whatever is neither these nor started as "not-restorable". The caller still receives the
    // exact result.
    const char* word = result == migration::RestoreResult::started ? "started"
                       : result == migration::RestoreResult::busy || result == migration::RestoreResult::dawOpen ||
                               result == migration::RestoreResult::agentSilent
                           ? "busy"
                                                                   : "not-restorable";
    writeGesture("restore", "support", productId, "", word, "reason " + juce::String(static_cast<int>(reason)));
    migrationTickSoon();
    return result;
}

// With a settings folder the file is read on each call and decides; the record in memory answers
// only when there is no folder.
MovedNotice Shell::movedNotice() const {
    if (parts.settingsFolder.empty())
        return movedRecord;
    return readMovedNotice(platform::joinPath(parts.settingsFolder, "plugins-moved.txt"));
}

// Memory is set first, so the record holds for this run even without a settings folder. A write
// that fails leaves a "not-saved" gesture with the file's path and is not reported to the caller.
void Shell::movedNoticeSetting(const MovedNotice& record) {
    movedRecord = record;
    if (parts.settingsFolder.empty())
        return;
    const std::string file = platform::joinPath(parts.settingsFolder, "plugins-moved.txt");
    if (!writeMovedNotice(file, record))
        writeGesture("note", "nexory", {}, "moved-notice", "not-saved", juce::String(file));
}

// Brings the view in line with the marks: it is visible only when shown, not aside, and no usage
// question is open. The callers change the marks first and then call this.
void Shell::updateMigrationView() {
    if (migrationView == nullptr)
        return;
    if (migrationShown && !migrationAside)
        closePublicView(false);
    if (!migrationShown || migrationAside || usageQuestion != nullptr) {
        migrationView->setVisible(false);
    } else {
        const auto& snapshot = session.migration;
        // Asked again from the retry notice after a restore: the restore
        // emptied the restorables, but the user is switching back, not
        // meeting the migration for the first time.
        const bool retried = snapshot.state == 2 && !parts.settingsFolder.empty() && parts.services.migrationJournal &&
                             retryAfterRestore(snapshot, parts.services.migrationJournal(parts.settingsFolder));
        // Mode 0 is the full screen, 1 the card, 2 belongs to state 6. State 2 with no restorables
        // gives 1 if the journal shows a retry after a restore, otherwise it stays 0.
        int mode = 0;
        if (snapshot.state == 6) {
            mode = 2;
        } else if (snapshot.state == 2 && (!snapshot.restorables.empty() || retried)) {
            // A migration already set former editions aside: the ones found
            // now came back.
            mode = 1;
        }
        migrationView->show(snapshot, mode, retried, mode == 0 && canSkipMigration());
        closeMenu();
        migrationView->setVisible(true);
        // The order makes the layers: the view goes to the front first, then the toast and an open
        // question, so both lie above it.
        migrationView->toFront(false);
        toast.toFront(false);
        bell.setVisible(false);
        if (question != nullptr)
            question->toFront(false);
    }
    resized();
    repaint();
}

// Takes the engine's snapshot into the session and lets the view, the notices and the page follow.
// What the old session showed is collected before the snapshot is replaced, because the later
// steps compare against it.
void Shell::migrationTick() {
    if (migrationEngine == nullptr)
        return;
    auto snapshot = migrationEngine->snapshot();
    // Asked before the early return below, so the ticking goes on through a busy stretch in which
    // nothing visible changes.
    if (snapshot.busy())
        tickSoon();
    // Only these three fields tell a new snapshot from the old one. Any other change in it is seen
    // here only if the revision moves with it.
    const bool changed = snapshot.revision != session.migration.revision || snapshot.state != session.migration.state ||
                         snapshot.cause != session.migration.cause;
    // The first tick goes through even with an unchanged snapshot, so that the marks, the notices
    // and the page are worked out once.
    if (!changed && migrationTicked)
        return;
    const int formerState = session.migration.state;
    const bool firstTick = !migrationTicked;
    migrationTicked = true;
    const auto noticesBefore = collectNotices(session);
    const auto homeBefore = homeMigrationFacts(session.migration);
    session.migration = std::move(snapshot);
    // Outcome and trace are written once per change of state, not for each new revision. A first
    // tick that finds state 7 is reported too, while one that finds 0 after 0 is not.
    if (session.migration.state != formerState || (firstTick && session.migration.state != 0)) {
        migrationOutcome(session.migration, parts.services.usageOutcome);
        migrationTrace(session.migration, migrationBetas, parts.settingsFolder, now());
    }
    const auto marks = migrationMarksAfter(session.migration, {migrationShown, migrationAside, migrationClosed});
    // A migration still marked as put off, though the new marks no longer say dismissed, counts as
    // a move as well: the line after the marks clears it, and the view has to follow.
    const bool marksMoved = marks.shown != migrationShown || marks.aside != migrationAside ||
                            marks.dismissed != migrationClosed || (!marks.dismissed && session.migrationPutOff);
    migrationShown = marks.shown;
    migrationAside = marks.aside;
    migrationClosed = marks.dismissed;
    if (!migrationClosed)
        session.migrationPutOff = false;
    // The screen (or its link back, with the bar it reduces) follows the
    // snapshot while it is shown; not shown, it moves only with its marks.
    if (marksMoved || migrationShown)
        updateMigrationView();
    // Compared after both the snapshot and the put-off mark were set, since the notices are
    // collected from the session that holds them.
    const bool noticesMoved = !sameNotices(collectNotices(session), noticesBefore);
    if (noticesMoved)
        refreshNotices();
    // Waits while another question is open or the migration is busy. An unchanged snapshot returns
    // earlier, so the question is not asked again by ticks that bring nothing new.
    if (!session.migration.unknown.empty() && question == nullptr && !migrationBusy())
        askMigrationUnknown();
    // Home shows the migration only through its notices and the offers of
    // the products it handles or put back: a change of anything else (the
    // first check ending with nothing found) leaves the page as it is.
    const bool homeMoved = noticesMoved || homeMigrationFacts(session.migration) != homeBefore;
    if (page == Page::library || page == Page::help || page == Page::restore || (page == Page::home && homeMoved))
        refreshPage();
}

// Posts the tick to the message thread, so it runs after the current handler has returned. Several
// requests in a row do no harm: a later tick that finds the same snapshot returns early.
void Shell::migrationTickSoon() {
    juce::Component::SafePointer<Shell> self(this);
    juce::MessageManager::callAsync([self] {
        if (self != nullptr)
            self->migrationTick();
    });
}

// Can be called again: the engine is created only while there is none, but the installer's folder
// and places are set anew and a refresh is asked for each time.
void Shell::startMigrationEngine() {
    // The installer the engine drives works in the settings folder (the
    // account's reserve lies there) and sees the places found here.
    if (installer != nullptr) {
        installer->setDataFolder(juce::String(parts.settingsFolder));
        installer->setPlaces(parts.places);
    }
    if (migrationEngine == nullptr && parts.migrationEngine) {
        juce::Component::SafePointer<Shell> self(this);
        // The engine works on its own thread, so catalogue, descriptor and folders read the shared
        // data and not the shell. Each copies its value while the mutex is held.
        auto shared = share;
        migration::Host host;
        host.catalogue = [shared] {
            std::lock_guard<std::mutex> lock(shared->mutex);
            return shared->origin;
        };
        host.descriptor = [shared](const juce::String& productId) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            const auto found = shared->descriptors.find(productId);
            return found != shared->descriptors.end() ? found->second : juce::var();
        };
        host.links = [shared, self](const juce::String& productId, bool fresh, const std::atomic<bool>* stop) {
            return waitForLinks(shared, self, productId, fresh, 300000, stop);
        };
        // Plain pointers: the shell's members go on holding both objects, which have to outlive
        // the engine's use of them.
        host.installer = installer.get();
        host.inventory = inventory.get();
        host.folders = [shared] {
            std::lock_guard<std::mutex> lock(shared->mutex);
            return shared->folders;
        };
        // dawSilent is handed over only together with dawBusy; without the latter the host gets
        // neither.
        if (parts.services.dawBusy) {
            // On the engine's thread: the process list is looked at afresh.
            const auto busy = parts.services.dawBusy;
            // The hook is looked up at each call. A running one passes a non-empty text to busy;
            // an unset hook or one that says no passes an empty string.
            host.dawBusy = [busy] {
                const auto& running = dawRunningHook().check;
                return busy(running && running() ? "(known name)" : "");
            };
            host.dawSilent = parts.services.dawSilent;
        }
        host.dataFolder = juce::String(parts.settingsFolder);
        host.changed = threadWake();
        migrationEngine = parts.migrationEngine(std::move(host));
    }
    if (migrationEngine != nullptr)
        migrationEngine->refresh();
    migrationTickSoon();
}

// Leaving is possible only in state 7, with no step running and nothing counted by pendingAside. A
// single running step refuses it, whatever the other steps say.
bool Shell::canSkipMigration() const {
    if (migrationEngine == nullptr || session.migration.state != 7)
        return false;
    for (const auto& step : session.migration.steps)
        if (step.state == migration::StepState::running)
            return false;
    return migration::pendingAside(parts.settingsFolder) == 0;
}

void Shell::skipMigration() {
    if (migrationView == nullptr || !migrationShown || session.migration.busy())
        return;
    // Checked again at the press, because things may have moved since the button was drawn. If
    // leaving is no longer possible, the view is shown anew with the current answer and nothing
    // else changes.
    if (!canSkipMigration()) {
        updateMigrationView();
        return;
    }
    {
        const juce::String line = "Harbelle Nexory: migration left without migrating (phase " +
                                  juce::String(migration::stateName(session.migration.state)) + ", failure " +
                                  failureStageName(session.migration.failureStage) + ", failures in a row " +
                                  juce::String(session.migration.failuresInARow) + "); back at the next launch";
        // The line goes to the migration's own log when a hook is set, otherwise to the program's
        // log, not to both.
        if (const auto& migrationLog = migrationLogHook())
            migrationLog(line);
        else
            log(line);
        writeGesture("migration", "migration-screen", {}, "", "skipped", line);
    }
    // The marks are set before the page, the view and the notices are updated, as
    // updateMigrationView hides the screen by them. The engine is not told: only this run's
    // display changes.
    migrationShown = false;
    migrationAside = false;
    migrationClosed = true;
    session.migrationPutOff = true;
    show(Page::home, {});
    updateMigrationView();
    refreshNotices();
}

// Tells whether the items on offer are ones the user restored and now wants to migrate again. Each
// item that counts needs a restored entry with its card seen, no older than its latest installed
// record. Seen at 200 and installed at 150 passes, seen at 150 and installed at 200 does not, and
// seen at 200 with no installed record passes.
bool retryAfterRestore(const migration::Snapshot& snapshot, const juce::var& journal) {
    // Gives the highest "at" among the entries of this identity that pass the test, or -1 if there
    // is none, if the list is missing, or if the entry carries no "at".
    const auto latest = [&journal](const char* list, const juce::String& identity, const std::function<bool(const juce::var&)>& counts) {
        std::int64_t at = -1;
        if (const auto* entries = journal.getProperty(list, {}).getArray())
            for (const auto& entry : *entries)
                if (entry.getProperty("identity", {}).toString() == identity && counts(entry))
                    at = std::max(at, static_cast<std::int64_t>(static_cast<juce::int64>(entry.getProperty("at", -1))));
        return at;
    };
    // Betas are not offered back; only what the card lists counts.
    bool looked = false;
    for (const auto& item : snapshot.items) {
        if (item.beta || item.status != 0)
            continue;
        looked = true;
        const auto seen = latest("restored", item.identity,
                                 [](const juce::var& e) { return static_cast<bool>(e.getProperty("cardSeen", false)); });
        const auto installed = latest("records", item.identity, [](const juce::var& e) {
            return e.getProperty("state", {}).toString() == "installed";
        });
        // One item without such an entry is enough to make the whole card an ordinary one.
        if (seen < 0 || seen < installed)
            return false;
    }
    // False when every item was a beta or had another status: an empty check is not a retry.
    return looked;
}

// The cross has two meanings. On an ordinary card it only closes the screen for this run; on a
// retry after a restore it takes the user's answer back in the engine.
void Shell::closeMigrationCard() {
    if (migrationEngine == nullptr || migrationView == nullptr || !migrationView->crossShown() ||
        session.migration.state != 2)
        return;
    // The same test as in updateMigrationView, which showed the card by it. The two have to stay
    // alike, or the cross would act on another kind of card than the one on screen.
    const bool retryOffer = !parts.settingsFolder.empty() && parts.services.migrationJournal &&
                            retryAfterRestore(session.migration, parts.services.migrationJournal(parts.settingsFolder));
    if (!retryOffer) {
        closeMigrationByCross();
        return;
    }
    // Items already done or failed keep their result; only the open ones are declined.
    for (const auto& item : session.migration.items)
        if (!item.done && !item.failed)
            migrationEngine->declineRetry(item.identity);
    writeGesture("migration", "migration-screen", {}, "", "declined",
                 "cross on the card of the retry after a restore: answer taken back");
    // migrationClosed and the put-off mark stay as they are, unlike with the plain cross. The
    // refresh follows the declines, so the engine already has them when it looks again.
    migrationShown = false;
    migrationAside = false;
    updateMigrationView();
    migrationEngine->refresh();
    migrationTickSoon();
}

// Changes only the marks and what is drawn from them; the engine is not called. The log line
// carries the number of pending items, for example "card, 3 product(s) ready".
void Shell::closeMigrationByCross() {
    const juce::String mode = migrationView != nullptr && migrationView->mode() == 1 ? "card" : "full screen";
    const juce::String line = "Harbelle Nexory: migration screen closed by its cross (" + mode + ", " +
                              juce::String(pendingItems(session.migration)) +
                              " product(s) ready); nothing changed, back at the next launch";
    if (const auto& migrationLog = migrationLogHook())
        migrationLog(line);
    else
        log(line);
    writeGesture("migration", "migration-screen", {}, "", "closed", line);
    migrationAside = false;
    migrationClosed = true;
    session.migrationPutOff = true;
    migrationShown = false;
    updateMigrationView();
    refreshNotices();
    if (page == Page::library || page == Page::help || page == Page::home || page == Page::restore)
        refreshPage();
}

// Sets the screen aside without clearing its shown mark, which is what lets the link back,
// migrationPending or resumeMigration bring it up again.
void Shell::showOverMigration(Page target, const juce::String& argument) {
    migrationAside = true;
    show(target, argument);
    updateMigrationView();
}

// Goes home without setting migrationClosed or the put-off mark, in contrast to the cross and to
// skipping.
void Shell::leaveMigration() {
    migrationShown = false;
    migrationAside = false;
    show(Page::home, {});
    updateMigrationView();
}

// Turns the unknown copies of the snapshot into the form openQuestion takes. The two answers reach
// the engine as retry(true) and retry(false), each followed by a tick.
void Shell::askMigrationUnknown() {
    std::vector<replace::Copy> copies;
    for (const auto& unknown : session.migration.unknown) {
        replace::Copy copy;
        copy.product = unknown.name.toStdString();
        copy.format = unknown.format.toStdString();
        // Without a file name the product's name stands in: folder "/A" and name "X" give "/A/X".
        copy.path = (unknown.folder + "/" + (unknown.fileName.isNotEmpty() ? unknown.fileName : unknown.name))
                        .toStdString();
        copy.kind = unknown.beta ? "beta" : "unknown";
        copy.version = unknown.beta ? "beta" : "unknown";
        copies.push_back(std::move(copy));
    }
    questionKey = {};
    juce::Component::SafePointer<Shell> self(this);
    openQuestion(
        copies,
        [self] {
            if (self == nullptr)
                return;
            if (self->migrationEngine != nullptr)
                self->migrationEngine->retry(true);
            self->migrationTickSoon();
        },
        [self] {
            if (self == nullptr)
                return;
            if (self->migrationEngine != nullptr)
                self->migrationEngine->retry(false);
            self->migrationTickSoon();
        });
}

// The list is copied and emptied before the calls, so an item deferred again during the loop waits
// for the next flush and does not disturb this one. Items are dropped if retryMigration is not
// set.
void Shell::flushRetryAsks() {
    const auto items = deferredMigrationItems;
    deferredMigrationItems.clear();
    for (const auto& item : items)
        if (actions.retryMigration)
            actions.retryMigration(item);
}

}  // namespace torva::nexory::ui
