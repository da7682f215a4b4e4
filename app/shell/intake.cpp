// Session intake: what the shell keeps, rebuilds and refreshes when the
// panel hands it a reading, and the names the picture loader keeps the
// session's pictures under.
#include "app/shell/shell.h"

#include "app/core/service_hooks.h"
#include "app/core/settings_hooks.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

// Picture paths of an unchanged catalogue are reused this long after the
// reading that registered them.
constexpr std::int64_t picturePathsKept = 480000;

// Each of the members `from` has a value for replaces the one of `to`.
void keepPaths(juce::var to, const juce::var& from) {
    // A var shares its object rather than copying it, so setting members here changes the caller's
    // record although the parameter is passed by value.
    auto* target = to.getDynamicObject();
    if (target == nullptr || !from.isObject())
        return;
    for (const char* member : {"coverPath", "logoPath"}) {
        const auto value = from.getProperty(member, {});
        if (value.isString() && value.toString().isNotEmpty())
            target->setProperty(member, value);
    }
}

}  // namespace

// Zero means that nothing was registered yet. Registered at 1000000, the paths hold for a reading
// at 1479999 and no longer for one at 1480000. A reading dated before the registration gives a
// negative age and is refused.
bool picturePathsStillGood(std::int64_t registeredAt, std::int64_t readAt) {
    if (registeredAt == 0)
        return false;
    const std::int64_t age = readAt - registeredAt;
    return age >= 0 && age < picturePathsKept;
}

// Returns true when the session was replaced as a whole, which takes a different fingerprint.
// Otherwise the fresh reading is merged into the current session and the result is false.
bool Shell::takeSession(Session next) {
    if (sessionFingerprint(next) != sessionFingerprint(session)) {
        applySession(std::move(next));
        return true;
    }
    // Decided before the registration time is moved forward below, and used for both the products
    // and the later refresh.
    const bool keep = picturePathsStillGood(picturesRegisteredAt, next.readAt);
    // Products are paired by position, and the smaller count keeps the index inside both lists.
    const std::size_t count = std::min(session.products.size(), next.products.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto& fresh = next.products[i];
        const auto& current = session.products[i];
        if (keep) {
            // The current paths are the ones the picture loader already has names for, so they are
            // put into the fresh record before it replaces the old one.
            keepPaths(fresh.product, current.product);
            // The creator is fetched as a var that shares the record's object, so the paths land
            // in the product itself.
            keepPaths(fresh.product.getProperty("creator", {}), current.product.getProperty("creator", {}));
        }
        session.products[i] = std::move(fresh);
    }
    session.readAt = next.readAt;
    // The page built while the reading ran greyed what waits for it.
    const bool readingEnded = session.reading && !next.reading;
    session.reading = next.reading;
    agentAnswered();
    // betaOptIn stands first so that it runs in every case; the other way round, a reading that
    // ended would skip it.
    if (betaOptIn(session, betaChoices()) || readingEnded)
        refreshPage();

    // With the kept time over, the fresh paths stay in the records. They are registered anew and
    // the time starts again from this reading.
    if (!keep) {
        if (pictures != nullptr)
            pictures->prune();
        picturesRegisteredAt = session.readAt;
        pictureReadAsked = false;
        registerPictureNames(session);
        refreshNotices();
        refreshPublicView();
    } else if (noticesChanged) {
        // The listener still gets the current notices, while the bell and the pictures are left as
        // they are.
        noticesChanged(collectNotices(session));
    }
    shareInstallationDescriptors(true);
    runAfterRead(true);
    return false;
}

// Gives the picture loader a stable name for each path: a product with the key "p1" yields
// "p1/cover" and "p1/logo", a creator "c1" yields "c1/creator-cover" and "c1/creator-logo".
// Products of one creator assign the creator's names again.
void Shell::registerPictureNames(const Session& named) {
    if (pictures == nullptr)
        return;
    const auto name = [this](const juce::var& record, const char* member, const juce::String& as) {
        const auto path = record.getProperty(member, {});
        // A missing path, an empty one or an empty name registers nothing.
        if (path.isString() && path.toString().isNotEmpty() && as.isNotEmpty())
            pictures->assignName(path.toString(), as);
    };
    for (const auto& product : named.products) {
        const juce::String key = product.key();
        if (key.isNotEmpty()) {
            name(product.product, "coverPath", key + "/cover");
            name(product.product, "logoPath", key + "/logo");
        }
        const juce::String creator = creatorField(product, "creatorId");
        if (creator.isNotEmpty()) {
            const auto record = product.product.getProperty("creator", {});
            name(record, "coverPath", creator + "/creator-cover");
            name(record, "logoPath", creator + "/creator-logo");
        }
    }
}

// Replaces the whole session. The steps before the final move compare the new session with the old
// one or carry values over from it, so they must stay ahead of that move; the steps after it read
// the member.
void Shell::applySession(Session next) {
    // Its promotions may end before the next resting tick: looked at soon.
    tickSoon();
    // 1. A preview the new session no longer allows.
    if (publicView != nullptr &&
        (!next.mayPreviewPreparations || next.account.isEmpty() || next.account != session.account ||
         !next.catalogueAvailable)) {
        publicView.reset();
        draftWasOn = false;
        if (publicViewButton != nullptr)
            publicViewButton->setToggleState(false, juce::dontSendNotification);
        setVisible(true);
        resized();
        repaint();
    }

    // 2. Pictures: a new generation for the new origin and account.
    if (pictures != nullptr) {
        pictures->reset(next.origin);
        pictures->setAccount(visualsFolder(), next);
    }
    registerPictureNames(next);
    pictureReadAsked = false;
    next.images = pictures;

    // 3., 4.
    next.search = search.getText().trim();
    // Kept in a variable because the old account is gone once the session is replaced.
    const bool accountChanged = next.account != session.account;
    if (accountChanged) {
        rowFailures.clear();
        notMovedBy.clear();
        movedBy.clear();
        dawHeldLines.clear();
    }
    // Another account starts on the home page with no search, menu or help state of the previous
    // one. The field is emptied without a notification, so its change handler does not run while
    // the session is half replaced.
    if (accountChanged) {
        if (actions.help != nullptr)
            actions.help->reset();
        closeMenu();
        if (installer != nullptr)
            installer->cancel();
        search.setText({}, juce::dontSendNotification);
        searchOpen = false;
        next.search = {};
        page = Page::home;
        pageArgument = {};
    }

    // 5., 6.
    picturesRegisteredAt = next.readAt;
    // The choice to show preparations survives for the same account alone, and while the new
    // session still allows it.
    next.showPreparations = !accountChanged && next.mayPreviewPreparations && session.showPreparations;

    // 7. The inventory the tick keeps, or a fresh one.
    if (snapshotHeld)
        next.installed = session.installed;
    else if (inventory != nullptr)
        next.installed = inventory->snapshot();
    else
        next.installed = session.installed;
    snapshotHeld = inventory != nullptr;
    next.installed.formats = formats;

    // 8. What the bell reads beside the catalogue.
    if (const auto& setting = notificationsSetting(); setting.get)
        next.notificationsOn = notificationPermission().load() == 0 && setting.get();
    next.updateNotice = updateNoticeTexts();
    next.updateNoticeDownload = updateNoticeSecondText();
    next.migration = session.migration;
    next.migrationPutOff = session.migrationPutOff;
    const auto moved = movedNotice();
    // The clock is divided by 1000 because movedAt counts seconds. Zero means there was no move.
    next.movedNoticeRecent =
        moved.movedAt > 0 && !moved.dismissed && now() / 1000 - moved.movedAt < movedNoticeLifetimeSeconds;

    // 9. Products installed while a DAW was open, for the same account only.
    if (!accountChanged && next.account.isNotEmpty()) {
        next.heldByDaw = session.heldByDaw;
        next.heldByDawStamp = session.heldByDawStamp;
    } else {
        next.heldByDaw.clear();
        next.heldByDawStamp = 0;
    }

    // 10.
    session = std::move(next);
    if (session.account.isNotEmpty())
        agentAnswered();
    betaOptIn(session, betaChoices());
    shareInstallationDescriptors(true);

    // 11. A new account gets its own migration.
    if (accountChanged && session.account.isNotEmpty()) {
        // The flags are cleared before the engine starts, so the new account does not inherit a
        // migration that was closed or put aside.
        migrationShown = migrationAside = migrationClosed = false;
        session.migrationPutOff = false;
        startMigrationEngine();
    }

    // 12. Work that waited for the reading; signed out, nothing waits.
    if (session.account.isNotEmpty()) {
        runAfterRead(true);
    } else {
        waitingForRead.clear();
        quietWait = false;
        // A queue that is running is left to finish; an idle one is emptied along with the items
        // put off for it.
        if (!queueRunning) {
            queue = InstallQueue{};
            deferredMigrationItems.clear();
        }
    }

    // 13. The admin bar.
    if (publicViewButton != nullptr) {
        publicViewButton->setVisible(session.publicView || session.mayPreviewPreparations);
        preparationToggle->setVisible(session.mayPreviewPreparations);
        preparationToggle->setToggleState(session.showPreparations, juce::dontSendNotification);
        draftToggle->setVisible(session.hasAppearanceDraft);
        draftToggle->setToggleState(session.draftShown, juce::dontSendNotification);
    }

    // 14.
    refreshPage();
    refreshNotices();
    refreshPublicView();
}

// Ends a reading with a message to show. Every message but the one about the stopped agent proves
// that the agent answered, so the old complaints are cleared before the new message is stored.
void Shell::readFinished(const juce::String& message) {
    if (message != text(Text::loginAgentStopped))
        agentAnswered();
    session.readMessage = message;
    session.readProblem = true;
    session.reading = false;
    spinReadFailed = true;
    shareInstallationDescriptors(true);
    runAfterRead(true);
    refreshPage();
}

// Removes the stopped agent's message from the rows and from the session, comparing by text; other
// failures stay. The page is rebuilt when a row lost its message, but not for the session's
// message alone.
void Shell::agentAnswered() {
    const juce::String stopped = text(Text::loginAgentStopped);
    const auto erased = std::erase_if(rowFailures, [&stopped](const auto& entry) { return entry.second == stopped; });
    if (session.readMessage == stopped) {
        session.readMessage = {};
        session.readProblem = false;
    }
    if (erased > 0)
        refreshPage();
}

void Shell::readingBegan() {
    // A second call during the same reading changes nothing and costs no rebuild.
    if (session.reading)
        return;
    session.reading = true;
    tickSoon();
    refreshPage();
}

void Shell::readFailed(const juce::String& message) {
    spinReadFailed = true;
    // Compared before the fields are overwritten. The same failure reported twice with no reading
    // in between rebuilds the page once. An empty message ends the reading but leaves the stored
    // message and its flag as they were.
    const bool changed = session.reading || message != session.readMessage || !session.readProblem;
    session.reading = false;
    if (message.isNotEmpty()) {
        session.readMessage = message;
        session.readProblem = true;
    }
    if (changed) refreshPage();
}

}  // namespace torva::nexory::ui
