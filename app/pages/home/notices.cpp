/*
 * Turns the state of a session into a list of notices and carries out the action of a chosen one.
 * collectNotices only reads the session, and the order of its blocks is the order of the list.
 * What it puts into a notice is what runAction later acts on: `key` names the product, thread or
 * restored entry, and `from` is a version for product updates but a link for the application's
 * update and a waiting migration. An empty link is meaningful there, as it makes runAction use a
 * callback instead, so the two functions have to be changed together.
 */
#include "app/pages/home/notices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/actions.h"
#include "app/actions/open_link.h"
#include "app/look/text_lookup.h"
#include "app/store/formats/builds.h"
#include "app/store/formats/format_texts.h"
#include "app/store/catalogue/install_state.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {
namespace {

// In state 2 the items decide: one that is neither done nor failed is enough to be pending, while
// one done and one failed item give false, as does an empty list. The other listed states count as
// pending without a look at the items, and states not listed do not.
bool migrationPendingIn(const migration::Snapshot& snapshot) {
    if (snapshot.state == 2) {
        for (const auto& item : snapshot.items)
            if (!item.done && !item.failed)
                return true;
        return false;
    }
    return snapshot.state == 3 || snapshot.state == 4 || snapshot.state == 5 || snapshot.state == 7 ||
           snapshot.state == 8;
}

}  // namespace

// The cause is recognised by comparing the message with the looked-up texts, so the message must
// come from the same texts in the same language. One that matches none of them is shown unchanged
// as the detail under the pending title. The note goes only with the reinstall title.
AppUpdateTexts appUpdateTexts(const juce::String& message, bool hasLink) {
    const juce::String reinstall = text(Text::nexoryUpdateReinstallTitle);
    const juce::String pending = text(Text::nexoryUpdatePendingTitle);
    const juce::String kept = text(Text::nexoryUpdateKept);
    if (message == text(Text::nexoryUpdateServiceStopped))
        return {reinstall, text(Text::nexoryUpdateCauseBlocked), kept};
    if (message == text(Text::nexoryUpdateFeedSilence))
        return {reinstall, text(Text::nexoryUpdateCauseUnchecked), kept};
    if (message == text(Text::nexoryUpdateComponentBehind))
        return {reinstall, text(Text::nexoryUpdateComponentBehind), kept};
    if (message == text(Text::nexoryUpdateServiceTooOld))
        return {reinstall, text(Text::nexoryUpdateCauseTooOld), kept};
    if (message == text(Text::nexoryUpdateRefused))
        return {reinstall, text(Text::nexoryUpdateRefused), kept};
    // The same failure reads in two ways: with a download link the user is told to reinstall,
    // without one that the update is still pending and will be retried.
    if (message == text(Text::nexoryUpdateFailed))
        return hasLink ? AppUpdateTexts{reinstall, text(Text::nexoryUpdateCauseFailing), kept}
                       : AppUpdateTexts{pending, text(Text::nexoryUpdateCauseRetry), {}};
    if (message == text(Text::nexoryUpdateWaiting))
        return {pending, text(Text::nexoryUpdateCauseDaw), {}};
    if (message == text(Text::nexoryUpdateBusy))
        return {pending, text(Text::nexoryUpdateCauseBusy), {}};
    return {pending, message, {}};
}

std::vector<Notice> collectNotices(const Session& session) {
    std::vector<Notice> list;
    if (session.updateNotice.isNotEmpty()) {
        // The link settles three things together: the texts, the button's label and `from`. When
        // it is empty the button says retry, and runAction checks for updates instead of opening a
        // link.
        const bool link = session.updateNoticeDownload.isNotEmpty();
        const auto texts = appUpdateTexts(session.updateNotice, link);
        Notice n;
        n.kind = Notice::appUpdate;
        n.title = texts.title;
        n.detail = texts.detail;
        n.note = texts.note;
        n.action = text(link ? Text::nexoryUpdateDownload : Text::nexoryUpdateRetry);
        n.from = session.updateNoticeDownload;
        list.push_back(n);
    }
    // Both are needed: a migration that was put off but has nothing pending gives no notice.
    if (session.migrationPutOff && migrationPendingIn(session.migration)) {
        Notice n;
        n.kind = Notice::migrationWaiting;
        // Only this pair of state and cause offers a download. If no site address results, label
        // and empty `from` fall back together to resuming the migration.
        if (session.migration.state == 4 && session.migration.cause == 8) {
            const juce::String site = storeSiteAddress(session.origin);
            n.title = text(Text::nexoryUpdateReinstallTitle);
            n.detail = text(Text::migrationWaitingTitle);
            n.action = text(site.isNotEmpty() ? Text::nexoryUpdateDownload : Text::migrationWaitingAction);
            n.from = site;
        } else {
            n.title = text(Text::migrationWaitingTitle);
            n.detail = text(Text::migrationWaitingDetail);
            n.action = text(Text::migrationWaitingAction);
        }
        list.push_back(n);
    }
    if (session.movedNoticeRecent) {
        Notice n;
        n.kind = Notice::pluginsMoved;
        n.title = text(Text::bellMovedTitle);
        n.detail = text(Text::bellMovedDetail);
        n.action = text(Text::bellMovedAction);
        list.push_back(n);
    }
    for (const auto& reply : session.replies) {
        Notice n;
        n.kind = Notice::reply;
        // The key is the thread, which runAction passes to the requests page.
        n.key = reply.thread;
        n.title = text(Text::requestsReplied);
        n.picture = reply.picture;
        n.detail = reply.title;
        n.action = text(Text::requestsRead);
        list.push_back(n);
    }
    for (const auto& product : session.products) {
        if (!session.shows(product) || session.formerRestored(product))
            continue;
        const auto descriptor = product.installation();
        const auto state = installState(session.installed, descriptor);
        const juce::String version = descriptor.getProperty("version", {}).toString();
        // Filled in before it is known whether the product has anything to tell; the last branch
        // below drops it again with `continue`.
        Notice n;
        n.key = product.key();
        n.title = product.name;
        n.picture = product.field("coverPath");
        // A product in this state that is on a beta build gets no notice, as the next branch asks
        // for another state. When several versions are found the oldest is named: with "1.0" as
        // oldestOlderVersion and "1.2" as installedVersion, the line starts from "1.0".
        if (state.state == 3 && !product.onBetaBuild()) {
            n.kind = Notice::update;
            n.from = state.oldestOlderVersion.isNotEmpty() ? state.oldestOlderVersion : state.installedVersion;
            n.to = version;
            n.detail = textWith(Text::updatesFromTo, {{"from", n.from}, {"to", n.to}});
            n.action = text(Text::installUpdate);
        } else if (state.state == 4 && !state.missing.isEmpty()) {
            n.kind = Notice::update;
            n.detail = textWith(state.missing.size() == 1 ? Text::productIncompleteOne : Text::productIncompleteMany,
                                {{"formats", formats::displayName(state.missing, true)}});
            n.action = text(Text::installPartial);
            n.from = state.installedVersion;
            n.to = version;
            // Makes the home page read the detail with the missing formats instead of the two
            // versions.
            n.incomplete = true;
        } else {
            continue;
        }
        list.push_back(n);
    }
    for (const auto& entry : session.migration.restored) {
        if (!entry.retry)
            continue;
        Notice n;
        n.kind = Notice::restored;
        n.key = entry.identity;
        n.title = text(Text::migrationRetryTitle);
        // The entry names the current product as the migration knows it: by
        // name, where the catalogue goes by key.
        if (const auto* product = migrationProduct(session, entry.productId))
            n.picture = product->field("coverPath");
        n.detail = textWith(Text::migrationRetryDetail, {{"product", entry.productId}});
        n.action = text(Text::migrationRetry);
        list.push_back(n);
    }
    if (session.notificationsOn) {
        Notice n;
        n.kind = Notice::notifications;
        n.title = text(Text::bellAllowTitle);
        n.detail = text(Text::bellAllowDetail);
        n.action = text(Text::bellAllowAction);
        list.push_back(n);
    }
    return list;
}

// The callbacks in `actions` may be empty, so each is tested before it is called; a notice whose
// callback is not set does nothing.
void runAction(const Notice& n, Actions& actions, bool grouped) {
    const auto show = [&actions](Page page, const juce::String& argument) {
        if (actions.show)
            actions.show(page, argument);
    };
    switch (n.kind) {
        case Notice::update:
            // A single update opens the product's page and then starts the install; one started
            // from a group only installs.
            if (!grouped)
                show(Page::product, n.key);
            if (actions.install)
                actions.install(n.key);
            break;
        case Notice::dawOpen:
            show(Page::product, n.key);
            break;
        case Notice::reply:
            show(Page::requests, n.key);
            break;
        case Notice::notifications:
            if (actions.notify)
                actions.notify();
            break;
        case Notice::appUpdate:
            // Here `from` holds a link and no version. The waiting migration below uses it in the
            // same way.
            if (n.from.isNotEmpty())
                openLink(n.from, "installer");
            else if (actions.checkForUpdates)
                actions.checkForUpdates();
            break;
        case Notice::restored:
            if (actions.retryMigration)
                actions.retryMigration(n.key);
            break;
        case Notice::migrationWaiting:
            if (n.from.isNotEmpty())
                openLink(n.from, "installer");
            else if (actions.resumeMigration)
                actions.resumeMigration();
            break;
        case Notice::pluginsMoved:
            if (actions.dismissMoved)
                actions.dismissMoved();
            break;
        default:
            break;
    }
}

}  // namespace torva::nexory::ui
