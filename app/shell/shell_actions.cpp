// The page actions the shell's constructor fills, and their bodies.
#include "app/shell/shell.h"

#include <algorithm>

#include "app/pages/home/notices.h"

#include "app/actions/pressed_failures.h"

#include "app/core/gesture.h"
#include "app/core/target_system.h"
#include "app/look/actions_menu.h"
#include "app/look/text_lookup.h"
#include "app/look/ui_clock.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/pages/cards/pressed_twice.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/formats/builds.h"
#include "app/store/catalogue/format_view.h"
#include "app/store/catalogue/install_state.h"
#include "app/store/formats/plugin_formats_file.h"
#include "platform/base/win_path.h"

namespace torva::nexory::ui {
namespace {

// Once no read is running, install() queues a known product in just these four states. While a
// read runs it skips this test.
bool installable(int state) { return state == 1 || state == 3 || state == 4 || state == 6; }

// An empty usage hook drops the report. The choosing switch and each format tick share this one
// event, always "ok" with a duration of 0.
void reportFormatsChange() {
    if (const auto& action = usage::hooks().action)
        action("formats-change", "ok", 0);
}

}  // namespace

// Fills the actions that work without an installer first, then stops if there is none, so the
// later ones stay empty and have to be tested before a call.
void Shell::fillActions(std::function<void()> refreshAccount, std::function<void()> signOut) {
    actions.sync = [this, refreshAccount = std::move(refreshAccount)] {
        // The lock is taken before any refresh work starts, so a second press, or a call that
        // comes back here from that work, returns at once.
        if (refreshLocked)
            return;
        refreshLocked = true;
        refreshPressedAt = static_cast<std::uint32_t>(nowMs());
        tickSoon();
        if (refreshButton != nullptr)
            refreshButton->setEnabled(false);
        // Has to run ahead of the refreshes: startSpinner() clears spinReadFailed, so a failure
        // noted during the calls below would be wiped if it ran after them.
        startSpinner();
        if (page == Page::home && actions.refresh)
            actions.refresh();
        if (inventory != nullptr)
            inventory->processLeftovers();
        if (migrationEngine != nullptr)
            migrationEngine->refresh();
        if (refreshAccount)
            refreshAccount();
    };
    actions.signOut = std::move(signOut);
    actions.watchPurchase = [this](const juce::String& productId) {
        if (onWatchPurchase)
            onWatchPurchase(productId);
    };
    actions.openLink = [this](const juce::String& url, const char* purpose) {
        if (actions.help == nullptr || actions.help->open(url, purpose))
            return;
        if (!holdsHelpNotice(page))
            show(Page::help, {});
    };
    if (installer == nullptr)
        return;

    actions.progress = [this] { return installerProgress(); };
    actions.failure = [this](const juce::String& productId) {
        const auto found = rowFailures.find(productId);
        return found != rowFailures.end() ? found->second : juce::String();
    };
    // An empty message clears the row's failure; any other text goes through failOnRow() and
    // becomes the row's failure.
    actions.leaveFailure = [this](const juce::String& key, const juce::String& message) {
        if (message.isEmpty())
            rowFailures.erase(key);
        else
            failOnRow(key, message);
    };
    // The first matching entry decides. An entry with an empty placed list gives true, one with a
    // filled list gives false, and a product being uninstalled counts as not checking.
    actions.checking = [this](const juce::String& productId) {
        // An install that said what it placed shows it; one that did not
        // waits for the inventory.
        for (const auto& recent : recentInstalls)
            if (juce::String(recent.product) == productId)
                return recent.placed.empty() && !(actions.removing && actions.removing(productId));
        return false;
    };
    // The installer reports one subject at a time. The product stays current after the work ends
    // for as long as its recent install is still being checked.
    actions.isCurrent = [this](const juce::String& productId) {
        const auto p = installerProgress();
        if (p.subject != productId)
            return false;
        return p.busy || (actions.checking && actions.checking(productId));
    };
    // Looks at the placed lists alone; unlike checking, it does not leave out a product that is
    // being uninstalled.
    actions.anyChecking = [this] {
        return std::any_of(recentInstalls.begin(), recentInstalls.end(),
                           [](const RecentInstall& recent) { return recent.placed.empty(); });
    };
    actions.removing = [this](const juce::String& productId) {
        const auto p = installerProgress();
        return p.busy && p.uninstalling && p.subject == productId;
    };
    actions.install = [this](const juce::String& productId) { install(productId); };
    actions.installBeta = [this](const juce::String& productId) { installBeta(productId); };
    actions.backToPublic = [this](const juce::String& productId) { backToPublic(productId); };
    actions.supportReinstall = [this](const juce::String& productId) { return supportReinstall(productId); };
    actions.installAll = [this](const juce::StringArray& productIds) { installAll(productIds); };
    // Hands out a copy, so a page that changes what it gets does not alter the shell's queue.
    actions.queue = [this] { return queue; };
    actions.uninstall = [this](const juce::String& productId) { uninstall(productId); };
    // The more-actions menu's one entry: uninstalling drops the product's own
    // format choice with it, so both ways of changing its formats meet here.
    actions.changeProductFormats = [this](const juce::String& productId) {
        // uninstall() tests the queue for waiting products but not for a running operation, so
        // that case is turned away here with a message.
        if (installerProgress().busy) {
            actions.say(text(Text::installQueueBusy));
            return;
        }
        uninstall(productId);
    };
    actions.runNotice = [this](const Notice& notice, bool grouped) { runAction(notice, actions, grouped); };
}

// Gives a default InstallProgress without an installer, so callers can read its fields with no
// null test of their own.
InstallProgress Shell::installerProgress() { return installer != nullptr ? installer->progress() : InstallProgress{}; }

// Both halves are needed: backToPublic() and supportReinstall() start the installer directly, so
// it can be busy while the queue is empty.
bool Shell::installerBusy() { return !queue.products.isEmpty() || installerProgress().busy; }

// Tells whether repeated failures should stop another try, and forgets them when their cause is
// gone. With a count of 1 the answer is false; with 2 it is true while the cause holds. Once the
// cause no longer holds the entry is erased, so asking can change the failures map.
bool Shell::blockedByFailures(const juce::String& productId) {
    const auto* product = findProduct(session, productId);
    juce::String key = productId;
    // A record under the given id is used if it names a cause. Otherwise the lookup moves to the
    // product's own productId field, provided the product is known and the field is filled.
    if (const auto found = failures.find(productId);
        (found == failures.end() || found->second.cause.isEmpty()) && product != nullptr &&
        product->field("productId").isNotEmpty())
        key = product->field("productId");
    const auto entry = failures.find(key);
    if (entry == failures.end() || entry->second.count < 2)
        return false;
    // Without the installer's test the cause counts as holding until a success.
    const bool holds = !parts.failureCauseHolds || parts.failureCauseHolds(entry->second.cause, folders);
    if (holds)
        return true;
    failures.erase(entry);
    return false;
}

// Gives the identity of the first restored migration entry that matches the product by name or by
// key. An empty string means the migration has nothing for it, and install() and installAll() then
// treat it as an ordinary install.
juce::String Shell::migrationItemOf(const juce::String& productId) const {
    const auto* product = findProduct(session, productId);
    if (product == nullptr)
        return {};
    for (const auto& entry : session.migration.restored)
        if (entry.productId == product->name || entry.productId == product->key())
            return entry.identity;
    return {};
}

Installer::Options Shell::optionsFor(const juce::String& productId, const juce::String& from) {
    Installer::Options options;
    options.from = from;
    // The stored answer is copied and left in the map; without one, options.answer keeps its
    // default.
    if (const auto found = answers.find(productId); found != answers.end())
        options.answer = found->second;
    return options;
}

// Goes straight to the installer and past the queue, so callers check for other work first. False
// covers a missing installer, an unknown product and a start that was not accepted; callers turn
// it into a failure on the row.
bool Shell::startInstall(const juce::String& productId, const Installer::Options& options) {
    const auto* product = findProduct(session, productId);
    if (installer == nullptr || product == nullptr)
        return false;
    return startedHere(installer->start(session.origin, product->installation(), options));
}

// Runs a press through a row of gates and queues the product if none of them stops it. The order
// matters: a queued product is withdrawn before failures or state are looked at, so a press can
// take it back out whatever those would say.
void Shell::install(const juce::String& productId) {
    if (pressedTwice("install:" + productId, nowMs()))
        return;
    if (migrationBusy()) {
        actions.say(text(Text::migrationBusy));
        return;
    }
    // The product's last install is still listed as recent, so a further press does nothing.
    for (const auto& recent : recentInstalls)
        if (juce::String(recent.product) == productId)
            return;
    if (queue.products.contains(productId)) {
        // A second press takes a waiting product out again. If the queue refuses, nothing has
        // changed and the page needs no refresh.
        if (queue.withdraw(productId)) {
            refreshNotices();
            refreshPage();
        }
        return;
    }
    if (blockedByFailures(productId)) {
        openProductHelp(productId);
        return;
    }
    // A product the migration still holds is retried there and does not enter the install queue,
    // so the two do not both install it.
    if (const auto item = migrationItemOf(productId); item.isNotEmpty()) {
        if (actions.retryMigration)
            actions.retryMigration(item);
        return;
    }
    const auto* product = findProduct(session, productId);
    if (product != nullptr) {
        const auto state = installState(session.installed, product->installation());
        if (state.noWantedFormat) {
            show(Page::product, productId);
            return;
        }
        // During a read the installed state may be out of date, so it does not block the press,
        // and neither does an unknown product. With no read running, state 2 for example ends
        // here.
        if (!session.reading && !installable(state.state))
            return;
    } else if (!session.reading) {
        return;
    }
    // emplace keeps an origin that is already there, so the "beta" written by installBeta()
    // survives when that method calls install().
    origins.emplace(productId, "press");
    enqueue(productId);
}

void Shell::installBeta(const juce::String& productId) {
    // Uses a different key from install(), which this method calls later; with a shared key that
    // inner call could be taken for a second press.
    if (pressedTwice("installBeta:" + productId, nowMs()))
        return;
    if (migrationBusy()) {
        actions.say(text(Text::migrationBusy));
        return;
    }
    const auto* product = findProduct(session, productId);
    if (product == nullptr || !product->hasBetaRelease())
        return;
    if (installerBusy()) {
        actions.say(text(Text::installQueueBusy));
        return;
    }
    // The choice is stored before the read is asked for, because the callback judges the product
    // by whether the fresh session shows it on a beta build.
    betaChoices().update(productId, true);
    origins[productId] = "beta";
    // The callback can run after the shell is gone; the SafePointer is then null and the callback
    // stops.
    juce::Component::SafePointer<Shell> self(this);
    afterFreshRead(
        true,
        [self, productId] {
            if (self == nullptr)
                return;
            // Looked up again by id, since the pointer found before the read may no longer point
            // into the current session.
            const auto* found = findProduct(self->session, productId);
            if (found != nullptr && static_cast<bool>(found->product.getProperty("betaRefused", false))) {
                self->betaInstallFailed(productId, text(Text::betaRefused));
            } else if (found != nullptr && found->onBetaBuild()) {
                self->install(productId);
                // install() returns nothing, so a start is recognised by its traces: the product
                // waits in the queue or is the installer's busy subject. If one of the gates in
                // install() turned it away, neither is true and the beta install is marked as
                // failed.
                const auto p = self->installerProgress();
                const bool started = self->queue.products.contains(productId) || (p.busy && p.subject == productId);
                if (!started)
                    self->betaInstallFailed(productId, {});
            } else {
                self->betaInstallFailed(productId, text(Text::installRetry));
            }
        },
        false);
}

// Saves the choice and shows the public product at once, then installs the public build after a
// fresh read. The install skips the queue, so nothing else may be waiting or running.
void Shell::backToPublic(const juce::String& productId) {
    if (migrationBusy()) {
        actions.say(text(Text::migrationBusy));
        return;
    }
    // findProduct() gives a const pointer; the cast lets the product be replaced in place within
    // the shell's own session, so the page refresh below shows it without its beta.
    auto* product = const_cast<ProductState*>(findProduct(session, productId));
    if (product == nullptr)
        return;
    if (installerBusy()) {
        actions.say(text(Text::installQueueBusy));
        return;
    }
    beta::saveChoice(productId, false);
    *product = product->withoutBeta();
    // Recorded ahead of the read and taken back in the callback if no install started.
    betaChoices().updatePublicAsked(productId, true);
    refreshPage();
    juce::Component::SafePointer<Shell> self(this);
    afterFreshRead(
        true,
        [self, productId] {
            if (self == nullptr)
                return;
            const auto* found = findProduct(self->session, productId);
            bool started = false;
            // Checked again because a migration, a queued product or another operation may have
            // begun during the read, and the product may still be on its beta build.
            if (found != nullptr && !found->onBetaBuild() && found->product.isObject() && !self->migrationBusy() &&
                self->queue.products.isEmpty() && !self->installerProgress().busy) {
                self->settlingPublic.insert(productId);
                auto options = self->optionsFor(productId, "back-to-public");
                options.wayBack = true;
                started = self->startInstall(productId, options);
            }
            if (!started) {
                betaChoices().updatePublicAsked(productId, false);
                self->failOnRow(productId, text(Text::installRetry));
            }
            self->refreshNotices();
            self->refreshPage();
        },
        false);
}

// True means that the read was asked for, not that the reinstall started; a later failure appears
// on the product's row. False is returned without a message, so the caller has to tell the user.
bool Shell::supportReinstall(const juce::String& productId) {
    if (findProduct(session, productId) == nullptr || migrationBusy() || session.reading ||
        !queue.products.isEmpty() || installerProgress().busy)
        return false;
    for (const auto& recent : recentInstalls)
        if (juce::String(recent.product) == productId)
            return false;
    if (blockedByFailures(productId))
        return false;
    juce::Component::SafePointer<Shell> self(this);
    afterFreshRead(
        false,
        [self, productId] {
            if (self == nullptr)
                return;
            // Built after the read, so an answer stored in the meantime is included.
            auto options = self->optionsFor(productId, "support-reinstall");
            options.reinstall = true;
            bool started = false;
            if (findProduct(self->session, productId) != nullptr && !self->migrationBusy() &&
                !self->installerProgress().busy)
                started = self->startInstall(productId, options);
            if (!started)
                self->failOnRow(productId, text(Text::installRetry));
        },
        false);
    return true;
}

void Shell::installAll(const juce::StringArray& productIds) {
    if (pressedTwice("installAll", nowMs()) || session.reading)
        return;
    if (migrationBusy()) {
        actions.say(text(Text::migrationBusy));
        return;
    }
    // Sorts the ids before anything is queued. If A was installed recently, B has a migration item
    // and C is plain, A is dropped, B's item joins deferredMigrationItems and C alone is kept.
    // Products on a beta build are dropped too.
    juce::StringArray kept;
    for (const auto& id : productIds) {
        bool recent = false;
        for (const auto& entry : recentInstalls)
            recent = recent || juce::String(entry.product) == id;
        if (recent)
            continue;
        const auto* product = findProduct(session, id);
        if (product != nullptr && product->onBetaBuild())
            continue;
        if (const auto item = migrationItemOf(id); item.isNotEmpty())
            deferredMigrationItems.addIfNotAlreadyThere(item);
        else
            kept.add(id);
    }
    // With nothing to queue, the deferred migration items are not left waiting for an install: the
    // retry asks are flushed right away.
    if (kept.isEmpty()) {
        flushRetryAsks();
        return;
    }
    for (const auto& id : kept)
        queue.add(id);
    // If the queue is already running or the installer is busy, the added products simply wait;
    // starting a second run would overlap the first.
    if (!queueRunning && !installerProgress().busy)
        runQueue([this] { actions.say(text(Text::installRetry)); });
    refreshNotices();
    refreshPage();
}

void Shell::uninstall(const juce::String& productId) {
    if (session.reading)
        return;
    if (!hasInstalledCopy(session, productId)) {
        // Gone since the page showed it (another account of this computer
        // uninstalled it): said, and the inventory looks again.
        failOnRow(productId, text(Text::installerNoCopyComputer));
        lookAgain();
        return;
    }
    if (migrationBusy()) {
        actions.say(text(Text::migrationBusy));
        return;
    }
    if (!queue.products.isEmpty()) {
        actions.say(text(Text::installQueueBusy));
        return;
    }
    // The removal has to be started before the format choice is touched, so an uninstall that
    // could not start leaves the product's formats as they were.
    if (installer == nullptr || !startedHere(installer->remove(productId))) {
        failOnRow(productId, text(Text::installRetry));
        return;
    }
    const auto* product = findProduct(session, productId);
    // Format choices are kept under the productId field; a product the session no longer knows
    // falls back to the id passed in.
    const juce::String id = product != nullptr ? product->field("productId") : productId;
    if (formats.kept.count(id) != 0 || formats.afterMigrationKept.count(id) != 0) {
        // Edits a copy and hands it to changeFormats(), so the file, the workers and the session
        // all receive the same settings.
        auto changed = formats;
        changed.kept.erase(id);
        changed.afterMigrationKept.erase(id);
        changeFormats(changed);
    }
}

void Shell::fillFormatActions() {
    actions.formats = [this] { return formats::makeView(formats, session, session.installed); };
    actions.setChoosingFormats = [this](bool on) {
        auto changed = formats;
        changed.choosing = on;
        // Switching off ticks all the Windows formats again. Switching on keeps earlier ticks, but
        // an empty list is filled, so choosing never begins with nothing ticked.
        if (!on || changed.ticked.isEmpty())
            changed.ticked = allFormats(target::windows);
        changeFormats(changed);
        reportFormatsChange();
    };
    actions.setFormat = [this](const juce::String& format, bool on) {
        changeFormats(formats::switchFormat(formats, format, on, target::windows));
        reportFormatsChange();
    };
    actions.removeUntickedFormats = [this] {
        if (migrationBusy()) {
            actions.say(text(Text::migrationBusy));
            return;
        }
        if (!queue.products.isEmpty()) {
            actions.say(text(Text::installQueueBusy));
            return;
        }
        // Clears the previous attempt's failure first, so what the row shows afterwards belongs to
        // this attempt.
        rowFailures.erase(pressed::formatsRemoval());
        const auto unwanted = formats::unwantedInstalled(session.installed);
        // The order of the tests matters: removeFormats() is reached when no read is running,
        // there is something to remove and an installer exists. Every other outcome gives the same
        // retry message.
        if (session.reading || unwanted.empty() || installer == nullptr || !startedHere(installer->removeFormats(unwanted)))
            failOnRow(pressed::formatsRemoval(), text(Text::installRetry));
    };
    actions.setProductFormats = [this](const juce::String& productId, const juce::StringArray& chosen) {
        const auto* product = findProduct(session, productId);
        if (product == nullptr)
            return;
        const auto state = installState(session.installed, product->installation());
        changeFormats(formats::withKept(formats, product->field("productId"), chosen, state.buildFormats, true));
    };
    actions.installWithFormats = [this](const juce::String& productId, const juce::StringArray& chosen) {
        if (chosen.isEmpty() || actions.setProductFormats == nullptr)
            return;
        // The choice comes first: changeFormats() passes it to the installer and the session at
        // once, so install() already judges the product by the new formats.
        actions.setProductFormats(productId, chosen);
        install(productId);
    };
}

// Every format change above goes through here, which keeps the shell, the file, the inventory, the
// installer and the session in step. The result tells whether the file was saved; a failed save
// does not undo the change in memory.
bool Shell::changeFormats(const formats::Settings& settings, bool byUser) {
    formats = settings;
    const std::string file =
        parts.settingsFolder.empty() ? std::string() : platform::joinPath(parts.settingsFolder, "plugin-formats.json");
    const bool saved = formats::save(file, formats);
    if (!saved)
        juce::Logger::writeToLog("Harbelle Nexory: plugin-formats.json not saved (the choice holds until Nexory closes)");
    if (byUser) {
        Gesture gesture;
        gesture.kind = "setting";
        gesture.from = "preferences";
        gesture.step = "formats";
        gesture.result = saved ? "saved" : "not-saved";
        // With A and B ticked the detail reads "choosing formats: on, ticked: A B"; with choosing
        // off the ticks are left out.
        juce::String detail = juce::String("choosing formats: ") + (formats.choosing ? "on" : "off");
        if (formats.choosing) {
            detail << ", ticked:";
            for (const auto& format : formats.ticked)
                detail << " " << format;
        }
        gesture.detail = detail.toStdString();
        gesture.write();
    }
    if (inventory != nullptr)
        inventory->setFormats(formats);
    if (installer != nullptr)
        installer->setFormats(formats);
    // The session holds its own copy, which installState() and the formats view are given; without
    // this they would work from the old choice.
    session.installed.formats = formats;
    juce::Component::SafePointer<Shell> self(this);
    // Posted so that the page is refreshed after the action that called this has returned, not in
    // the middle of it.
    juce::MessageManager::callAsync([self] {
        if (self != nullptr) {
            self->refreshNotices();
            self->refreshPage();
        }
    });
    return saved;
}

void Shell::startSpinner() {
    // A read that is already running counts as seen, so its end can finish the spin.
    readSeen = session.reading;
    spinReadFailed = false;
    spinning = true;
    spinStoppedAt = 0;
    spinStartedAt = static_cast<std::uint32_t>(nowMs());
    spin.startTimerHz(60);
    if (refreshButton != nullptr)
        refreshButton->repaint();
}

void Shell::spinStep() {
    const auto nowCount = static_cast<std::uint32_t>(nowMs());
    if (spinning) {
        // Unsigned subtraction stays right when the 32-bit counter wraps: a start at 4294967000
        // and a now of 704 give 1000 ms.
        const std::uint32_t elapsed = nowCount - spinStartedAt;
        if (session.reading)
            readSeen = true;
        // A read that ends after 200 ms still spins until 600. If no step has seen a read, the
        // spin ends at 1500, and a read that never ends is cut off at 30000.
        const bool done = elapsed >= 30000 ||
                          (elapsed >= 600 && ((readSeen && !session.reading) || (!readSeen && elapsed >= 1500)));
        if (done) {
            spinning = false;
            // A reading that failed said so itself, and one still running at the
            // cap (a silent agent) will: no check mark, no "Refreshed".
            if (spinReadFailed || (readSeen && session.reading)) {
                spinStoppedAt = 0;
            } else {
                // 0 stands for no successful stop, so a counter that happens to be 0 is stored as
                // 1.
                spinStoppedAt = std::max<std::uint32_t>(nowCount, 1);
                actions.say(text(Text::commonRefreshDone));
            }
        }
    } else if (spinStoppedAt == 0 || nowCount - spinStoppedAt >= 1200) {
        spinStoppedAt = 0;
        spin.stopTimer();
    }
    if (refreshButton != nullptr)
        refreshButton->repaint();
}

}  // namespace torva::nexory::ui
