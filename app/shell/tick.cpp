// The shell's 250 ms tick: what changed outside the user's clicks (ended
// promotions, the migration, the installer's progress and the end of each
// operation, the inventory, DAWs closing, readings that take too long,
// installs the inventory confirms), and the queue it moves on.
#include "app/shell/shell.h"

#include "app/actions/pressed_failures.h"

#include "app/actions/busy_flag.h"
#include "app/pages/cards/card_glow.h"
#include "app/core/gesture.h"
#include "app/core/service_hooks.h"
#include "app/install/copy_questions.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/look/ui_clock.h"
#include "app/shell/tick_rules.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/formats/format_texts.h"
#include "app/store/catalogue/format_view.h"
#include "app/store/catalogue/install_state.h"
#include "app/store/catalogue/offer_state.h"

namespace torva::nexory::ui {
namespace {

constexpr double leftoverEvery = 240.0 * Shell::tickMs;  // one minute of busy ticks, however long the tick rests
constexpr std::int64_t readWaitLimit = 90000;
constexpr std::int64_t recentLimit = 44999;
constexpr std::int64_t dawRestartEvery = 30000;
constexpr std::int64_t longestDawWait = 300000;

bool settingsSubject(const juce::String& subject) { return subject == "formats" || subject == "folders"; }

void writeGesture(const char* kind, const char* step, const juce::String& product, const juce::String& formats,
                  const juce::String& result, const juce::String& cause, const juce::String& detail) {
    Gesture gesture;
    gesture.kind = kind;
    gesture.from = "nexory";
    gesture.step = step;
    gesture.product = product.toStdString();
    gesture.formats = formats.toStdString();
    gesture.result = result.toStdString();
    gesture.cause = cause.toStdString();
    gesture.detail = detail.toStdString();
    gesture.write();
}

}  // namespace

void Shell::timerCallback() {
    bool refresh = false;

    // 1. The refresh button rests for 5 s after a press.
    if (refreshLocked && static_cast<std::uint32_t>(nowMs()) - refreshPressedAt >= 5000) {
        refreshLocked = false;
        if (refreshButton != nullptr)
            refreshButton->setEnabled(true);
    }

    // 2. Promotions that ended since the last tick.
    {
        const std::int64_t wall = now();
        std::set<juce::String> running;
        promotionsEndAt = 0;
        for (const auto& product : session.products)
            if (const auto promotion = promotionState(session, product, wall); promotion.active) {
                running.insert(product.key());
                if (promotionsEndAt == 0 || promotion.endsAt < promotionsEndAt)
                    promotionsEndAt = promotion.endsAt;
            }
        bool left = false, readWanted = false;
        for (const auto& key : promoKeys) {
            if (running.count(key) != 0)
                continue;
            left = true;
            if (const auto* product = findProduct(session, key)) {
                const auto promo = product->product.getProperty("promo", {});
                const auto ends = isoTime(promo.getProperty("endsAt", {}).toString());
                if (ends.has_value() && *ends > 0 && wall >= *ends)
                    readWanted = true;
            }
        }
        promoKeys = std::move(running);
        if (left)
            refreshPage();
        if (readWanted && requestRead)
            requestRead();
    }

    // 3. The migration snapshot follows the engine.
    migrationTick();

    const auto progress = installerProgress();

    // 4. A question the operation can no longer use.
    if (question != nullptr) {
        juce::String reason;
        if (migrationBusy())
            reason = "the migration started";
        else if (questionKey.isNotEmpty() && questionKey != progress.operation)
            reason = "another installation started";
        if (reason.isNotEmpty()) {
            installerQuestionJournal(progress.subject, "dropped", reason);
            question.reset();
            questionKey = {};
            questionForMigration = false;
            repaint();
        }
    }

    // 5. For the self-update, from its own thread; its owner is told when the work is over.
    const bool workingNow = working();
    if (shellWorking.exchange(workingNow) && !workingNow && workEnded)
        workEnded();

    // 6., 7. Formats the installs and the migration put in beyond those ticked.
    keepBeyondTicked();
    if (!progress.busy && !migrationBusy() && queue.products.isEmpty() && !queueRunning && inventory != nullptr)
        formatsAfterMigration(inventory->snapshot());

    // 8. A leftovers pass every minute, and the one asked for while another ran.
    if (inventoryAgain && inventory != nullptr && !inventory->passRunning()) {
        inventoryAgain = false;
        inventory->processLeftovers();
    }
    if (nowMs() - leftoversAt >= leftoverEvery && !progress.busy) {
        leftoversAt = nowMs();
        if (inventory != nullptr)
            inventory->processLeftovers();
    }

    // 9. The inventory, when it changed.
    std::set<juce::String> announce;
    if (inventory != nullptr) {
        auto snapshot = inventory->snapshot();
        snapshot.formats = formats;
        const bool changed = snapshot.revision != session.installed.revision;
        const Installed before = inventoryTruth();
        inventorySeen = snapshot;
        if (changed) {
            announce = newCopies(before, snapshot);
            session.installed = withPlaced(std::move(snapshot), recentlyPlaced());
            refresh = true;
            if (session.account.isEmpty() && actions.help != nullptr && actions.help->phase == HelpState::before)
                actions.help->tell(true);
        }
    }

    forgetSettledFailures();

    // 10. The end of an operation.
    if (const auto key = progressKey(progress); key != lastProgressKey) {
        lastProgressKey = key;
        refresh = true;
        progressChanged(progress);
    }

    const bool installerFree = !installerProgress().busy;

    // 11. Entries held back run again once the shell is idle.
    if (queueResume) {
        if (queue.products.isEmpty() || queueRunning) {
            queueResume = false;
        } else if (waitingForRead.empty() && !session.reading && !migrationBusy() && question == nullptr &&
                   installerFree) {
            queueResume = false;
            runQueue({});
        }
    }

    // 12. A product stopped by repeated failures gets the help flow.
    if (stoppedProduct.isNotEmpty() && queue.products.isEmpty() && !queueRunning && installerFree &&
        !migrationBusy() && question == nullptr) {
        const auto id = stoppedProduct;
        stoppedProduct = {};
        openProductHelp(id);
    }

    // 13. An operation a DAW held, tried again once the DAW closed or its wait ran out.
    if (dawRetry.armed && installerFree && queue.products.isEmpty() && !queueRunning && !migrationBusy() &&
        !session.reading && question == nullptr) {
        const std::int64_t wall = now();
        if (dawRunning())
            dawRetry.seen = true;
        else if (!dawRetry.seen && wall < dawRetry.due && dawRetry.due - wall <= longestDawWait)
            ;  // the DAW may still be opened again: wait for the due time
        else
            retryAfterDaw();
    }

    // 14. A reading that does not come.
    if (!waitingForRead.empty() && now() - readAskedAt > readWaitLimit) {
        const bool quiet = quietWait;
        runAfterRead(false);
        if (!queue.products.isEmpty() && !queueRunning) {
            queue = InstallQueue{};
            deferredMigrationItems.clear();
        }
        if (!quiet && !migrationBusy())
            actions.say(text(Text::installRetry));
        refresh = true;
    }

    // 15. Migration items kept aside by an install of several products.
    if (!deferredMigrationItems.isEmpty() && queue.products.isEmpty() && !queueRunning && !installerProgress().busy &&
        waitingForRead.empty())
        flushRetryAsks();

    // 16. Installs the inventory confirms.
    if (reviewRecentInstalls(announce))
        refresh = true;
    if (copiesAppeared)
        for (const auto& key : announce)
            if (findProduct(session, key) != nullptr)
                copiesAppeared(key, copiesOf(session.installed, key));

    // 17. Products installed while a DAW was open, until no DAW runs.
    heldByDawDue = 0;
    if (!session.heldByDaw.isEmpty()) {
        if (!isShowing()) {
            session.heldByDawStamp = 0;
        } else {
            const std::int64_t wall = now();
            if (session.heldByDawStamp == 0 || wall - session.heldByDawStamp >= dawRestartEvery ||
                wall < session.heldByDawStamp) {
                session.heldByDawStamp = wall;
                if (!dawRunning()) {
                    session.heldByDaw.clear();
                    refresh = true;
                }
            }
            if (!session.heldByDaw.isEmpty())
                heldByDawDue = session.heldByDawStamp + dawRestartEvery;
        }
    }

    if (refresh) {
        refreshNotices();
        refreshPage();
    }

    if (isTimerRunning())
        if (const int period = wantedTickMs(); period != getTimerInterval())
            startTimer(period);
}

int Shell::wantedTickMs() {
    const bool resting = !refreshLocked && !installerProgress().busy && !migrationBusy() && question == nullptr &&
                         queue.products.isEmpty() && !queueRunning && !queueResume && stoppedProduct.isEmpty() &&
                         !dawRetry.armed && waitingForRead.empty() && !session.reading &&
                         deferredMigrationItems.isEmpty() && recentInstalls.empty();
    if (!resting)
        return tickMs;
    // Wall-clock dues: a promotion's end is shown at its time; the DAWs are
    // looked at again on their schedule.
    std::int64_t wait = longRestMs;
    const std::int64_t wall = now();
    for (const std::int64_t due : {promotionsEndAt, heldByDawDue})
        if (due != 0)
            wait = std::min(wait, std::max<std::int64_t>(due - wall, 1));
    // The minute's leftovers pass, on the interface clock.
    wait = std::min(wait, std::max<std::int64_t>(static_cast<std::int64_t>(leftoversAt + leftoverEvery - nowMs()), 1));
    return static_cast<int>(wait);
}

void Shell::windowShowingChanged() {
    // Hidden, the DAW look forgets its stamp; shown again, it looks at once.
    if (!session.heldByDaw.isEmpty())
        timerCallback();
}

std::function<void()> Shell::threadWake() {
    juce::Component::SafePointer<Shell> self(this);
    auto posted = std::make_shared<std::atomic<bool>>(false);
    return [self, posted] {
        if (posted->exchange(true))
            return;
        juce::MessageManager::callAsync([self, posted] {
            posted->store(false);
            if (self != nullptr) {
                self->tickSoon();
                self->timerCallback();
            }
        });
    };
}

void Shell::keepNotMoved(const juce::String& key) {
    if (const auto left = notMovedBy.find(key); left != notMovedBy.end())
        rowFailures[key] = left->second;
    else
        rowFailures.erase(key);
}

// A product found installed and current since it failed was installed by a
// road whose end the shell did not take (a migration's installs, another
// program): its failures no longer stand. One current when it failed (a
// move) keeps them.
void Shell::forgetSettledFailures() {
    std::erase_if(failures, [this](const auto& entry) {
        const auto* product = findProduct(session, entry.first);
        return product != nullptr && entry.second.stateAt != 2 &&
               installState(session.installed, product->installation()).state == 2;
    });
}

void Shell::lookAgain() {
    if (inventory == nullptr)
        return;
    if (inventory->passRunning())
        inventoryAgain = true;
    else
        inventory->processLeftovers();
}

void Shell::tickSoon() {
    if (isTimerRunning() && getTimerInterval() != tickMs)
        startTimer(tickMs);
}

void Shell::progressChanged(const InstallProgress& p) {
    trackOperation(p);
    if (p.busy || p.subject.isEmpty())
        return;
    const juce::String id = p.subject;
    const auto* product = findProduct(session, id);

    // 3., 4. Products installed while a DAW was open; a success waits for the
    // inventory to confirm it.
    if (session.account.isNotEmpty() && product != nullptr && p.succeeded) {
        if (p.uninstalling) {
            session.heldByDaw.removeString(id);
        } else if (p.reopenDaw && !session.heldByDaw.contains(id)) {
            if (session.heldByDaw.isEmpty())
                session.heldByDawStamp = 0;
            session.heldByDaw.add(id);
        }
    }
    // An uninstall that found nothing found the page out of date: it looks again too.
    if (p.succeeded || p.uninstalling)
        lookAgain();
    if (p.succeeded) {
        const std::int64_t wall = now();
        auto found = std::find_if(recentInstalls.begin(), recentInstalls.end(),
                                  [&id](const RecentInstall& r) { return juce::String(r.product) == id; });
        if (found == recentInstalls.end())
            found = recentInstalls.insert(recentInstalls.end(), {id.toStdString(), wall, {}});
        found->at = wall;
        // The install's own outcome shows at once; the inventory confirms it.
        found->placed = placedCopies(p, session.installed);
        session.installed = withPlaced(std::move(session.installed), found->placed);
    }

    // The owner may tell an install's end where the user is (a balloon
    // while the window is hidden).
    if (installEnded && product != nullptr && !p.uninstalling && !p.migration && p.unknown.empty() &&
        p.text.isNotEmpty())
        installEnded(id, product->name, appearance::translate(p.text));

    // 5., 6. Beta installs: the public-build request ends; a beta asked for
    // in this launch is kept on success and given up on failure.
    betaChoices().updatePublicAsked(id, false);
    settlingPublic.erase(id);
    bool quiet = false;
    if (betaChoices().contains(id)) {
        if (p.succeeded) {
            beta::saveChoice(id, true);
        } else {
            betaInstallFailed(id, appearance::translate(p.text));
            quiet = true;
        }
    }

    // 7. The DAW retry follows this operation. What the migration started
    // (an edition's removal, its installs) is its own to decide: redone by
    // the shell it would undo a restore or remove formats the user kept.
    const bool wasRetry = dawRetry.retrying;
    dawRetry.retrying = false;
    if (!p.dawRetry || ownOperation(p))
        armDawRetry(p);
    // The next confirmation of a formats removal says to close the DAW first.
    if (id == "formats")
        formats::current().dawHeld = p.dawRetry;

    // 8. Failures of the same cause in a row.
    if (!p.uninstalling && !settingsSubject(id) && p.unknown.empty() && !p.dawRetry) {
        const auto before = failures.find(id);
        const bool hadTwo = before != failures.end() && before->second.count >= 2;
        if (p.succeeded && p.detail.isEmpty()) {
            failures.erase(id);
        } else if (p.detail.isNotEmpty()) {
            auto& failure = failures[id];
            if (failure.cause == p.detail) {
                ++failure.count;
            } else {
                failure.cause = p.detail;
                failure.count = 1;
            }
            failure.said = p.text;
            failure.stateAt = product != nullptr ? installState(session.installed, product->installation()).state : 0;
            if (!hadTwo && failure.count == 2) {
                stoppedProduct = id;
                quiet = true;
                writeGesture("stop", "", id, {}, "stopped", failure.cause,
                             "stopped after " + juce::String(failure.count) + " failures for the same cause");
            }
        }
    }

    // 9., 10.
    if (parts.services.outcomeSummary)
        parts.services.outcomeSummary(p, wasRetry);
    if (p.succeeded)
        failures.erase(id);

    // 11. A retry still held says nothing; copies to ask about get their question.
    if (p.dawRetry && wasRetry)
        quiet = true;
    if (!p.unknown.empty() && !p.uninstalling && !p.migration) {
        questionForMigration = p.migration;
        askUnknown(p);
        quiet = true;
    }

    // 12. The queue.
    if (queueRunning && !settingsSubject(id)) {
        queueRunning = false;
        if (p.succeeded)
            queueInstalled.insert(id);
        const auto outcome = queueOutcome(p);
        switch (outcome) {
            case QueueOutcome::closeDaw:
            case QueueOutcome::cancelled:
            case QueueOutcome::question:
                queue = InstallQueue{};
                deferredMigrationItems.clear();
                break;
            case QueueOutcome::succeeded:
            case QueueOutcome::failed:
            case QueueOutcome::heldByDaw:
                if (!queue.products.isEmpty())
                    queue.products.remove(0);
                ++queue.done;
                queue.headUnderWay = false;
                if (queue.products.isEmpty()) {
                    queue.added = 0;
                    queue.done = 0;
                }
                break;
        }
        if (outcome == QueueOutcome::succeeded) {
            const juce::String said = appearance::translate(p.text);
            juce::Component::SafePointer<Shell> self(this);
            runQueue([self, said] {
                if (self != nullptr && said.isNotEmpty())
                    self->actions.say(said);
            });
            quiet = true;
        } else if (outcome == QueueOutcome::failed || outcome == QueueOutcome::heldByDaw) {
            runQueue({});
        }
    } else if (!queueRunning && !queue.products.isEmpty()) {
        if (queue.waiting(id))
            queue.withdraw(id);
        if (!queue.products.isEmpty())
            queueResume = true;
    }

    // 13. A failure stays on the product's row too, until it is tried again;
    // a move's or a removal's on the settings button that started it.
    juce::String said = appearance::translate(p.text);
    if (settingsSubject(id)) {
        const juce::String key = id == "formats" ? pressed::formatsRemoval() : pressed::folderMove(lastMove);
        if (p.succeeded) {
            keepNotMoved(key);
        } else if (id == "folders" && p.dawRetry && p.heldBy.isNotEmpty()) {
            // Held by a DAW, the move goes on once it closes: the button says
            // whose copy waits, past the toast.
            const auto* held = copyProduct(session, p.heldBy);
            said = textWith(Text::foldersNotMoved, {{"name", held != nullptr ? held->name : p.heldBy}, {"why", said}});
            const auto left = notMovedBy.find(key);
            rowFailures[key] = said + (left != notMovedBy.end() ? " " + left->second : juce::String());
        } else if (p.text.isNotEmpty() && !p.dawRetry && appearance::translate(p.text) != text(Text::installerCancelled)) {
            const auto left = notMovedBy.find(key);
            rowFailures[key] = appearance::translate(p.text) + (left != notMovedBy.end() ? " " + left->second : juce::String());
        }
    }
    // A reinstall one press queued among others: its success does not take
    // back another's failure; the next press does.
    if (const auto moved = movedBy.find(id); moved != movedBy.end() && p.unknown.empty()) {
        // Named: the button gathers every copy the press left behind.
        const juce::String key = pressed::folderMove(moved->second);
        const auto named = [&] {
            return textWith(Text::foldersNotMoved,
                            {{"name", product != nullptr ? product->name : id}, {"why", appearance::translate(p.text)}});
        };
        juce::String& left = notMovedBy[key];
        bool changed = false;
        // What a DAW's hold said goes with the end of the install tried again.
        if (const auto held = dawHeldLines.find(id); held != dawHeldLines.end()) {
            left = left.replace(held->second, {}).replace("  ", " ").trim();
            dawHeldLines.erase(held);
            changed = true;
        }
        if (p.dawRetry) {
            // Tried again once the DAW closes: the entry stays for that end.
            const juce::String line = named();
            left = left.isEmpty() ? line : left + " " + line;
            dawHeldLines[id] = line;
            said = line;
            changed = true;
        } else {
            if (!p.succeeded && p.text.isNotEmpty() && appearance::translate(p.text) != text(Text::installerCancelled)) {
                const juce::String line = named();
                left = left.isEmpty() ? line : left + " " + line;
                changed = true;
            }
            movedBy.erase(moved);
        }
        // Nothing left is no entry: the button's line goes with the move's success.
        if (left.isEmpty()) {
            notMovedBy.erase(key);
            if (changed)
                rowFailures.erase(key);
        } else if (changed) {
            rowFailures[key] = left;
        }
    }
    if (p.succeeded)
        rowFailures.erase(id);
    else if (product != nullptr && !p.migration && p.unknown.empty() && p.text.isNotEmpty() &&
             appearance::translate(p.text) != text(Text::installerCancelled))
        rowFailures[id] = appearance::translate(p.text);
    if (!quiet && !migrationBusy() && p.text.isNotEmpty())
        actions.say(said);
}

void Shell::trackOperation(const InstallProgress& p) {
    const juce::String id = p.subject;
    if (id.isEmpty() || settingsSubject(id))
        return;
    const auto running = runningOps.find(id);
    if (p.busy && running == runningOps.end()) {
        rowFailures.erase(id);
        std::string action = "install";
        if (p.uninstalling) {
            action = "uninstall";
        } else if (migrationBusy()) {
            action = "migrate";
        } else if (const auto* product = findProduct(session, id)) {
            const auto state = installState(session.installed, product->installation());
            if (state.state == 6 && state.conflictOnly)
                action = "repair";
            else if (state.state == 2 || state.state == 3 || state.state == 5)
                action = "update";
        }
        if (const auto& note = incidentHooks().event)
            note(p.uninstalling ? "remove" : "install");
        runningOps[id] = {action, now()};
        return;
    }
    if (!p.busy && p.unknown.empty() && !p.dawRetry && running != runningOps.end()) {
        const auto op = running->second;
        runningOps.erase(running);
        if (op.action == "migrate")
            return;
        if (parts.services.usageOutcome)
            parts.services.usageOutcome(op.action, p.succeeded ? "ok" : "failed", std::max<long long>(0, now() - op.startedAt));
        if (op.action == "install" && p.succeeded && parts.services.usageInstalled)
            parts.services.usageInstalled(p);
    }
}

bool Shell::reviewRecentInstalls(std::set<juce::String>& announce) {
    if (recentInstalls.empty())
        return false;
    const std::int64_t wall = now();
    const auto progress = installerProgress();
    const Installed& truth = inventoryTruth();
    bool changed = false;
    std::vector<RecentInstall> kept;
    for (const auto& recent : recentInstalls) {
        const juce::String key(recent.product);
        const auto* product = findProduct(session, key);
        if (product == nullptr) {
            changed = true;
            continue;
        }
        bool confirmed = false;
        bool dropped = false;
        if (progress.uninstalling && progress.subject == key) {
            // An uninstall is over once no copy counts; it never glows.
            dropped = !truth.hasCopy(key);
        } else {
            const int state = installState(truth, product->installation()).state;
            confirmed = state == 2 || state == 5;
        }
        if (confirmed) {
            glowState()[key] = nowMs();
            if (!glow.isTimerRunning()) {
                // Once whole: the painters note where they draw the glowing texts.
                repaint();
                glow.startTimerHz(30);
            }
        }
        if (!confirmed && !dropped && recent.at <= wall && wall - recent.at <= recentLimit) {
            kept.push_back(recent);
            continue;
        }
        changed = true;
        if (queueInstalled.erase(key) != 0)
            announce.insert(key);
    }
    recentInstalls = std::move(kept);
    if (changed && inventorySeen.known)
        session.installed = withPlaced(inventorySeen, recentlyPlaced());
    return changed;
}

std::vector<InstalledCopy> Shell::recentlyPlaced() const {
    std::vector<InstalledCopy> placed;
    for (const auto& recent : recentInstalls)
        placed.insert(placed.end(), recent.placed.begin(), recent.placed.end());
    return placed;
}

bool Shell::dawRunning() { return askDawRunning(now()); }

void Shell::openProductHelp(const juce::String& productId) {
    const auto* product = findProduct(session, productId);
    const juce::String key = product != nullptr ? product->key() : productId;
    if (actions.help == nullptr || actions.help->sending != nullptr)
        return;
    actions.help->finish();
    actions.show(Page::help, "plugin");
    actions.help->start({1, key.toStdString(), productId.toStdString()});
}

void Shell::keepBeyondTicked() {
    if (installer == nullptr)
        return;
    const auto added = installer->takeAddedFormats();
    if (added.empty())
        return;
    const auto settings = formats::withAddedKept(formats, added);
    if (settings.kept == formats.kept)
        return;
    const bool saved = changeFormats(settings, false);
    for (const auto& [productId, list] : added)
        writeGesture("install", "formats", productId, list.joinIntoString(" "), saved ? "kept" : "not-saved", {},
                     "formats the Harbelle's edition was put in beyond those ticked, updated with this product from "
                     "now on");
}

void Shell::formatsAfterMigration(const Installed& snapshot) {
    if (!snapshot.known || parts.settingsFolder.empty())
        return;
    if (formats.afterMigrationDone && formats.afterMigrationKept.empty())
        return;
    const bool firstPass = !formats.afterMigrationDone;
    auto settings = formats;
    if (firstPass) {
        // The journal and the attempts change with the migration's steps, and
        // what they name shows with the copies: read again only after either
        // moved, not on every tick of an idle program.
        const juce::String look = juce::String(snapshot.revision) + "/" + juce::String(session.migration.revision) +
                                  "/" + juce::String(session.migration.state) + "/" + juce::String(parts.settingsFolder);
        if (look == migratedLook)
            return;
        const auto products = parts.services.migratedProducts ? parts.services.migratedProducts(parts.settingsFolder)
                                                              : std::set<juce::String>{};
        settings = formats::merge(settings, products, snapshot.copies);
        if (!settings.afterMigrationDone) {
            migratedLook = look;
            return;  // nothing found yet: looked again once the copies or the migration moved
        }
    } else {
        for (auto entry = settings.afterMigrationKept.begin(); entry != settings.afterMigrationKept.end();) {
            const juce::String& productId = entry->first;
            bool any = false;
            for (const auto& copy : snapshot.copies)
                any = any || (copy.productId == productId && !copy.excluded);
            if (any) {
                juce::StringArray stays;
                for (const auto& format : entry->second) {
                    bool present = false;
                    for (const auto& copy : snapshot.copies)
                        present = present || (copy.productId == productId && !copy.excluded && copy.format == format);
                    if (present) {
                        stays.add(format);
                        continue;
                    }
                    auto kept = settings.kept.find(productId);
                    if (kept != settings.kept.end()) {
                        kept->second.removeString(format);
                        if (kept->second.isEmpty())
                            settings.kept.erase(kept);
                    }
                }
                entry->second = stays;
            }
            entry = entry->second.isEmpty() ? settings.afterMigrationKept.erase(entry) : std::next(entry);
        }
    }
    if (settings.afterMigrationDone == formats.afterMigrationDone && settings.kept == formats.kept &&
        settings.afterMigrationKept == formats.afterMigrationKept)
        return;
    const auto before = formats;
    const bool saved = changeFormats(settings, false);
    std::set<juce::String> keys;
    for (const formats::PerProduct* map : std::initializer_list<const formats::PerProduct*>{&before.afterMigrationKept, &settings.afterMigrationKept, &before.kept, &settings.kept})
        for (const auto& [key, list] : *map)
            keys.insert(key);
    bool any = false;
    for (const auto& key : keys) {
        const auto listOf = [&key](const formats::PerProduct& map) {
            const auto found = map.find(key);
            return found != map.end() ? found->second : juce::StringArray();
        };
        if (listOf(before.kept) == listOf(settings.kept) &&
            listOf(before.afterMigrationKept) == listOf(settings.afterMigrationKept))
            continue;
        any = true;
        const auto list = firstPass ? listOf(settings.afterMigrationKept) : listOf(before.afterMigrationKept);
        writeGesture("install", "formats-after-migration", key, list.joinIntoString(" "),
                     saved ? (firstPass ? "kept" : "forgotten") : "not-saved", {},
                     firstPass ? "formats the migration put this product in, beyond those ticked: updated with it "
                                 "from now on (once)"
                               : "formats kept after the migration whose copy the client took away: no longer offered");
    }
    if (firstPass && !any)
        writeGesture("install", "formats-after-migration", {}, {}, saved ? "nothing" : "not-saved", {},
                     "looked once: no format of a migrated product beyond those ticked");
}

}  // namespace torva::nexory::ui
