#pragma once
// The one table through which pages, blocks, rows, cards, menus and overlays
// ask the shell to do something. The shell owns it and fills what it can
// offer; an empty member means the action is not available here, and every
// caller tests a member before calling it.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/install_progress.h"
#include "app/actions/install_queue.h"
#include "app/actions/notice.h"
#include "app/actions/page.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::migration {
// Defined by the migration engine; values: result 0 started, 2 busy, any
// other a refusal.
enum class RestoreReason;
enum class RestoreResult;
}  // namespace torva::nexory::migration

namespace torva::nexory::ui {

struct FormatsView;  // format settings as the settings pages show them
struct FoldersView;  // install-folder settings as the settings pages show them
class HelpState;     // the help request model
struct SupportUi;    // controls shared by the support pages
struct OpenMenu;     // the actions menu open now

struct Actions {
    using ProductCall = std::function<void(const juce::String& productId)>;
    using ProductTest = std::function<bool(const juce::String& productId)>;
    using Getter = std::function<bool()>;
    using Setter = std::function<void(bool)>;

    // Set in the read-only preview only: tells that it cannot act.
    std::function<void()> blocked;
    std::shared_ptr<SupportUi> support;
    // Builds the current page again, through the message loop.
    std::function<void()> refresh;
    std::shared_ptr<HelpState> help;
    std::shared_ptr<OpenMenu> openMenu;
    // Goes to a page, through the message loop (a page may replace itself).
    std::function<void(Page, const juce::String& argument)> show;
    // A short message over the shell, near its bottom.
    std::function<void(const juce::String&)> say;
    // Reads everything again: account, catalogue, leftovers, migration.
    std::function<void()> sync;
    std::function<void()> signOut;
    std::function<void(const juce::String& url, const char* purpose)> openLink;
    ProductCall watchPurchase;
    ProductCall install;
    ProductCall installBeta;
    ProductCall backToPublic;
    std::function<InstallProgress()> progress;
    // How the last operation pressed for the product failed, kept on its row
    // until the product is tried again; empty when none.
    std::function<juce::String(const juce::String& productId)> failure;
    // Says a press's failure and leaves it on what was pressed (a row, or a
    // button named by pressedKey) until the next try; an empty message takes
    // it back without a word.
    std::function<void(const juce::String& key, const juce::String& message)> leaveFailure;
    // Finished installing and waiting for the catalogue to show it.
    ProductTest checking;
    Getter anyChecking;
    // The installer is busy with this product.
    ProductTest isCurrent;
    std::function<void(const juce::StringArray& productIds)> installAll;
    std::function<InstallQueue()> queue;
    ProductCall uninstall;
    Getter loginItemOn;
    Setter setLoginItem;
    Getter notificationsOn;
    Setter setNotifications;
    Getter updateReportsOn;
    Setter setUpdateReports;
    // Usage statistics linked to the account ("fast support").
    Getter supportOn;
    Setter setUsageConsent;
    Getter usageApplies;
    Getter improvementOn;
    Setter setImprovement;
    Getter usageActive;
    Getter usageSaidNo;
    std::function<void()> askUsageAgain;
    // Shows a system notification now.
    std::function<void()> notify;
    std::function<void()> checkForUpdates;
    std::function<FoldersView()> folders;
    Setter setCustomFolders;
    std::function<void(const juce::String& format, juce::Component& anchor)> chooseFolder;
    std::function<void(const juce::String& format)> applyFolders;
    std::function<FormatsView()> formats;
    Setter setChoosingFormats;
    std::function<void(const juce::String& format, bool on)> setFormat;
    std::function<void()> removeUntickedFormats;
    std::function<void(const juce::String& productId, const juce::StringArray& formats)> installWithFormats;
    std::function<void(const juce::String& productId, const juce::StringArray& formats)> setProductFormats;
    std::function<migration::RestoreResult(const juce::String& productId, migration::RestoreReason)> restore;
    // The user asked to migrate a product again (by its migration item).
    std::function<void(const juce::String& item)> retryMigration;
    ProductTest supportReinstall;
    // Reopens a set-aside migration screen that has something to show.
    Getter migrationPending;
    // Starts migrating the former editions; false when it did not start.
    Getter startMigration;
    std::function<void()> resumeMigration;
    // The notice that plug-ins were moved was closed.
    std::function<void()> dismissMoved;
    std::function<appearance::Language()> language;
    std::function<void(appearance::Language)> setLanguage;
    std::function<void(const juce::String& topic, const juce::String& origin)> openHelp;
    // The product is being uninstalled.
    ProductTest removing;
    ProductCall changeProductFormats;
    // What a notice's button does; `grouped` when it was pressed among a
    // group of updates (the page stays).
    std::function<void(const Notice& notice, bool grouped)> runNotice;

    // The queue and the installer's progress as they are now; empty when
    // the member is not set.
    InstallQueue queueNow() const { return queue ? queue() : InstallQueue{}; }
    InstallProgress progressNow() const { return progress ? progress() : InstallProgress{}; }

    // The product's install is under way: the head of a running queue, or the
    // installer's current install (not an uninstall) of it.
    bool queued(const juce::String& productId) const {
        const auto q = queueNow();
        if (q.headUnderWay && !q.products.isEmpty() && q.products[0] == productId) return true;
        const auto p = progressNow();
        return p.busy && !p.uninstalling && p.subject == productId;
    }
    // In the queue and not the head under way.
    bool waiting(const juce::String& productId) const { return queueNow().waiting(productId); }
    // The head under way of a batch of more than one product.
    bool leadsBatch(const juce::String& productId) const {
        const auto q = queueNow();
        return q.headUnderWay && !q.products.isEmpty() && q.products[0] == productId && q.added > 1;
    }
    // Every one of the products is queued (and the queue is not empty).
    bool allQueued(const juce::StringArray& productIds) const {
        const auto q = queueNow();
        if (q.products.isEmpty()) return false;
        for (const auto& id : productIds)
            if (!q.products.contains(id)) return false;
        return true;
    }
    bool updateAllBusy(const juce::StringArray& productIds) const {
        return allQueued(productIds) || (queueNow().products.isEmpty() && anyChecking && anyChecking());
    }
    // No reading, no operation and nothing queued: buttons that start work may.
    bool idle(const Session& session) const {
        return !session.reading && !progressNow().busy && queueNow().products.isEmpty();
    }
    bool isChecking(const juce::String& productId) const { return checking && checking(productId); }
    juce::String failureOf(const juce::String& productId) const { return failure ? failure(productId) : juce::String(); }
    // The product's download under way has received nothing for a while.
    bool stalled(const juce::String& productId) const {
        const auto p = progressNow();
        return p.busy && p.stalled && !p.uninstalling && p.subject == productId;
    }
    // The label of a button whose install or update runs: its percent, or that
    // the download no longer progresses.
    juce::String runningLabel(const juce::String& productId, int percent, bool update = false) const {
        const Text word = stalled(productId) ? Text::installStalled
                          : update           ? Text::installUpdateProgress
                                             : Text::installProgress;
        return textWith(word, {{"percent", juce::String(percent)}});
    }
    // The label of an idle install button: the failure left on it, or its own.
    juce::String idleLabel(const juce::String& productId, const juce::String& label) const {
        return failureOf(productId).isNotEmpty() ? text(Text::installFailedRetry) : label;
    }
    bool isRemoving(const juce::String& productId) const { return removing && removing(productId); }
};

}  // namespace torva::nexory::ui
