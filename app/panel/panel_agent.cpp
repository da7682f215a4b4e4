// The panel's side of its contact with the agent: starting it when it is
// missing, the incident trail of each contact, the periodic work of the
// timer (queued requests, the periodic refresh, the signed-out re-check),
// the page-view note and a product asked for on the command line.
#include <optional>
#include <string>
#include <utility>

#include <juce_events/juce_events.h>

#include "app/core/reply_checks.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/panel/nexory_panel.h"
#include "app/reports/incidents/incident_checks.h"
#include "app/store/catalogue/status_texts.h"

namespace torva::nexory {

namespace {

// Why an answer says the agent could not be reached or could not answer:
// the incidents' reasons, and the stored sign-in's own two failures, which
// could not be read or saved.
std::optional<std::string> contactCause(const Reply& reply) {
    // The incidents' own reasons win; the two storage statuses are looked at when those name
    // nothing and the reply is not affirmative. An empty result tells agentContactNote that this
    // answer does not count as a lost contact.
    if (auto cause = incidents::agentContactCause(reply)) return cause;
    if (reply.affirmative) return std::nullopt;
    if (reply.status == ReplyStatus::storageError) return "storage";
    if (reply.status == ReplyStatus::integrityFailure) return "integrity";
    return std::nullopt;
}

}  // namespace

// Decides without side effects: it takes the lost flag as it stood and returns the next one, with
// what to record. agentContact stores the flag and does the reporting. For example, a failed
// accountStatus with signInSent false and accountKnown true gives the trail "agent-lost" and the
// phase "session".
AgentContactNote agentContactNote(MessageType type, const Reply& reply, const char* cause, bool contactLost,
                                  bool signInSent, bool accountKnown) {
    AgentContactNote note;
    note.lost = contactLost;
    // Other message types neither set nor clear the lost flag, so they cannot end an outage or
    // begin one.
    if (type != MessageType::accountStatus && type != MessageType::accountLogin) return note;
    // A cause handed in by the caller outranks the reply, which is then not examined for one.
    const std::optional<std::string> why = cause != nullptr ? std::optional<std::string>(cause) : contactCause(reply);
    if (!why) {
        // Recovery is noted once: it needs an earlier loss, and clearing the flag keeps the next
        // good answer silent. needsLogin counts as recovery too, since the agent had to answer to
        // say it.
        if (contactLost && (reply.affirmative || reply.status == ReplyStatus::needsLogin)) {
            note.trail = "agent-ok";
            note.outcome = true;
            note.lost = false;
        } else if (reply.status == ReplyStatus::needsNetwork) {
            // A network error is noted in the trail, but the lost flag stays as it was: it is
            // neither a loss of the agent nor proof of its return.
            note.trail = "network-error";
        }
        return note;
    }
    note.trail = "agent-lost";
    note.lost = true;
    note.cause = *why;
    // A sign-in attempt takes precedence over a known account, so a failure with both true is
    // filed under "signin".
    note.phase = signInSent ? "signin" : accountKnown ? "session" : "startup";
    return note;
}

void NexoryPanel::agentContact(const Reply& reply) {
    // A reply without a version, such as one made up for a failed contact, falls back on the
    // version text the panel holds.
    const std::string version = !reply.agentVersion.empty() ? reply.agentVersion : agentVersionText;
    const auto note =
        agentContactNote(readingType, reply, readingCause, agentContactLost, results.signInAttempted(), isAccountKnown());
    agentContactLost = note.lost;
    if (note.trail == nullptr) return;
    if (parts.incidentNote) parts.incidentNote(note.trail);
    if (note.outcome && parts.outcome) parts.outcome({"agentContact"}, {}, {}, version);
    // The phase is set for a loss alone, so recovery and network errors raise no incident. The
    // trail note above is written in each of these cases.
    if (note.phase != nullptr && parts.agentContactIncident) parts.agentContactIncident(note.phase, note.cause, version);
}

// Asks the service to start, shows its answer, then checks the account after a pause.
// startingAgent stays true from here until the pause ends, just before that check is submitted.
void NexoryPanel::startAgent() {
    const std::string started = parts.startAgentService ? parts.startAgentService() : std::string();
    const juce::String m = appearance::translate(juce::String::fromUTF8(started.data(), static_cast<int>(started.size())));
    // An empty answer and the three known good answers are plain. Any other text is kept in
    // agentStartText as something worth telling. The comparison is with the translated text, so it
    // has to follow translate().
    const bool plain = m.isEmpty() || m == ui::text(ui::Text::agentRegistered) ||
                       m == ui::text(ui::Text::agentWindowsActive) || m == ui::text(ui::Text::agentWindowsStarted);
    agentStartText = plain ? juce::String() : m;
    startingAgent = true;
    refreshLayout();
    // During a re-check a plain answer gives way to the re-checking text; an unusual answer is
    // shown even then.
    showStatus(rechecking() && plain ? ui::text(ui::Text::loginRechecking) : m, ReadingResults::Tone::normal);
    // The panel may be gone when the delay ends, so the callback holds a weak reference and tests
    // it before touching any member.
    juce::WeakReference<NexoryPanel> self(this);
    juce::Timer::callAfterDelay(parts.agentStartPauseMs, [self] {
        if (self == nullptr) return;
        self->startingAgent = false;
        self->submit(MessageType::accountStatus, {});
    });
}

// One timer tick. The order matters: a busy panel does nothing more, queued requests go before new
// reads, and a known account takes the refresh path, while the signed-out checks below are for the
// rest.
void NexoryPanel::periodicWork(bool showing, bool woke) {
    const std::int64_t t = now();
    if (parts.inbox != nullptr) parts.inbox->tick(showing && isAccountKnown());
    // A wake is remembered across ticks, since the busy and queue returns below may come before it
    // can be used. A wake during a running read leaves the latch false.
    if (woke) wokeLatch = !reader.running();
    if (busy()) return;
    if (reader.drainQueue()) return;
    const bool w = std::exchange(wokeLatch, false);
    if (isAccountKnown()) {
        // The single | is deliberate in effect: both requests are taken and cleared on each pass.
        // With || a set refreshRequested would leave the re-read request waiting for a later tick.
        const bool asked = std::exchange(refreshRequested, false) | results.takeRereadAsked();
        if (asked || retry.isDue(t, showing, w)) {
            if (!reader.startQuietRead()) return;
            // The user's refresh: the shell shows the reading running.
            if (std::exchange(userRefresh, false) && shell) shell->readingBegan();
            // Automatic refreshes give this notice at most once in five minutes; asked ones give
            // none. With the last notice at 1,000,000 ms, 1,300,000 is still too early and
            // 1,300,001 passes. A last time later than t means the clock went back, and the notice
            // is allowed rather than blocked until the clock catches up.
            if (!asked && onRefreshStarted &&
                (lastRefreshStartNotice == 0 || lastRefreshStartNotice > t || t - lastRefreshStartNotice > 300000)) {
                lastRefreshStartNotice = t;
                onRefreshStarted();
            }
        }
        return;
    }
    // While the user is in help, the language choice, a site wait or an e-mail code, no check is
    // sent that could change the screen under them.
    if (helpOpen || languageChoice || siteWait || emailCode.active) return;
    if (rechecking()) {
        if (retry.isDue(t, showing, w)) submit(MessageType::accountStatus, {});
        return;
    }
    // Signed out, a check needs a wake, a mark at least 30 seconds old and both fields empty, so
    // that half-typed sign-in details are not disturbed.
    const auto mark = results.signedOutMark();
    if (w && mark && t - *mark >= 30000 && emailEditor.isEmpty() && passwordEditor.isEmpty())
        submit(MessageType::accountStatus, {});
}

void NexoryPanel::refreshAccountOnce() {
    // exchange() returns the old value and sets the flag in one step, so later calls return here
    // while the flag stays set.
    if (std::exchange(accountRefreshAsked, true)) return;
    submit(MessageType::accountStatus, {});
}

void NexoryPanel::helpChanged(bool force) {
    if (!helpOpen || isAccountKnown()) return;
    juce::WeakReference<NexoryPanel> self(this);
    // The rebuild is put off to the message loop, so a caller inside the help card is not rebuilt
    // while its own code runs. By then the panel, the card or the sign-in state may have changed,
    // hence the repeated tests.
    juce::MessageManager::callAsync([self, force] {
        if (self == nullptr || !self->helpOpen || self->isAccountKnown() || !self->helpCard) return;
        // Focus is read before build() and given back last, after the new layout. Without a
        // rebuild the card keeps its controls and focus is left alone.
        const bool hadFocus = self->helpCard->hasKeyboardFocus(true);
        const bool rebuild = force || (self->help && self->help->phase == ui::HelpState::result);
        if (rebuild) self->helpCard->build();
        self->refreshLayout();
        self->repaint();
        if (rebuild && hadFocus) self->helpCard->focusFirst();
    });
}

void NexoryPanel::checkUsageAfterLayout(std::function<void()> fn) {
    // While one check is pending, a further call is ignored together with its fn.
    if (layoutCheckPending) return;
    layoutCheckPending = true;
    juce::WeakReference<NexoryPanel> self(this);
    juce::MessageManager::callAsync([self, fn = std::move(fn)] {
        if (self != nullptr && fn) fn();
        // Tested again because fn may have destroyed the panel.
        if (self == nullptr) return;
        // Cleared before notePageView, which refuses to count while a layout check is pending.
        self->layoutCheckPending = false;
        self->notePageView(self->isShowing());
    });
}

void NexoryPanel::notePageView(bool showing) {
    if (!showing || !shell) return;
    const ui::Page page = shell->currentPage();
    // Staying on the same page is counted once; leaving and coming back counts again if another
    // page was noted in between.
    if (pageNoted && page == notedPage) return;
    const bool pageShownNormally = shell->isVisible() && shell->openPublicView() == nullptr &&
                                   shell->usageQuestionScreen() == nullptr && shell->openQuestionCard() == nullptr &&
                                   shell->currentSession().account.isNotEmpty() && shell->currentScreen() != nullptr &&
                                   shell->currentScreen()->isVisible();
    if (!usageCounting || !isAccountKnown() || !firstRead || languageChoice || themeChoice != nullptr ||
        layoutCheckPending || !pageShownNormally)
        return;
    // The page is marked before usageCounting() is asked, so one shown while counting is off is
    // not sent later just because counting was turned on.
    notedPage = page;
    pageNoted = true;
    if (usageCounting() && parts.usageScreen) parts.usageScreen(ui::pageName(page));
}

void NexoryPanel::requestProduct(const juce::String& productId) {
    // The id is kept until the panel can show it: openRequestedProduct leaves it in place while
    // the account, the shell or a pending choice is not ready. A newer request replaces an older
    // one.
    pendingProductId = productId;
    openRequestedProduct();
}

void NexoryPanel::openRequestedProduct() {
    if (pendingProductId.isEmpty() || !isAccountKnown() || languageChoice || themeChoice != nullptr || !shell ||
        !shell->isVisible())
        return;
    // An open public view covers the main shell, so the product is looked up in that view's
    // session and shown there.
    ui::Shell* target = shell->openPublicView() != nullptr ? shell->openPublicView() : shell.get();
    const ui::Session& session = target->currentSession();
    if (const ui::ProductState* product = ui::findProduct(session, pendingProductId)) {
        if (session.canSee(*product)) target->show(ui::Page::product, product->key());
    }
    // Cleared even when the product was not found or may not be seen, so the request is tried once
    // and does not open a page later.
    pendingProductId.clear();
}

void NexoryPanel::updateNoticeInto(const juce::String& message, const juce::String& url) {
    const juce::String previous = heldMessage;
    heldMessage = message;
    heldUrl = url;
    // The notice replaces an empty status or its own earlier text, never another message such as a
    // sign-in error. The old text has to be saved before heldMessage is overwritten for this test
    // to work.
    if (!isAccountKnown() && (statusLabel.getText().isEmpty() || statusLabel.getText() == previous))
        showStatus(message, ReadingResults::Tone::notice);
    refreshLayout();
}

void NexoryPanel::updateInformation(const juce::String& version, const juce::String& installerPage,
                                    std::int64_t verifiedAt) {
    // The panel keeps its own copy because the help state may not exist yet; when it does, the
    // same three values go there too.
    offeredVersion = version;
    feedInstallerPage = installerPage;
    feedVerifiedAt = verifiedAt;
    if (!help) return;
    help->latestVersion = version;
    help->installerPage = installerPage;
    help->lastUpdateCheck = verifiedAt;
}

}  // namespace torva::nexory

namespace torva::nexory {

void NexoryPanel::setWindowCallbacks(ui::WindowCallbacks callbacks) {
    // Stored before the shell test, so the callbacks are held even when there is no shell to pass
    // them to.
    windowCallbacks = std::move(callbacks);
    if (!shell) return;
    ui::Shell::WindowCallbacks forShell;
    forShell.minimise = windowCallbacks.minimise;
    forShell.maximise = windowCallbacks.toggleMaximise;
    forShell.close = windowCallbacks.close;
    forShell.isMaximised = windowCallbacks.isMaximised;
    shell->setWindowCallback(std::move(forShell));
}

void NexoryPanel::zoomChanged(float zoom) {
    windowZoom = zoom;
    if (shell) shell->setZoom(zoom);
}

void NexoryPanel::maximiseHover(bool hovered) {
    if (!shell) return;
    shell->setSnapHover(hovered);
    // Both shells are told, so the highlight does not stay behind on the main one when a public
    // view opens or closes.
    if (auto* view = shell->openPublicView()) view->setSnapHover(hovered);
}

// Answers 0 for ordinary content, 1 for the caption and 2 for the maximise button. The point comes
// in screen coordinates and is converted to those of the component tested.
int NexoryPanel::frameHit(juce::Point<int> screenPoint) {
    // The appearance chooser's top strip is the window's caption.
    if (chooserButtons != nullptr && chooserButtons->isShowing()) {
        // Its buttons answer their own clicks.
        const auto at = getLocalPoint(nullptr, screenPoint);
        if (chooserButtons->getBounds().contains(at)) return 0;
        return at.y >= 0 && at.y < chooserButtons->getHeight() && getLocalBounds().contains(at) ? 1 : 0;
    }
    ui::Shell* view = shell != nullptr && shell->openPublicView() != nullptr ? shell->openPublicView() : shell.get();
    if (!shellShown() || view == nullptr || !view->isShowing()) return 0;
    const auto at = view->getLocalPoint(nullptr, screenPoint);
    if (!view->getLocalBounds().contains(at)) return 0;
    // The shell's own maximise button is the window's maximise button; the
    // top bar's bare background is its caption.
    const int button = view->chromeHitTest(at);
    // Of the view's window buttons, number 1 is reported as maximise; other non-negative numbers
    // stay ordinary clicks. A negative number means no button was hit.
    if (button == 1) return 2;
    if (button >= 0) return 0;
    // getComponentAt returning the view itself means that no child lies under the point, so
    // controls in the title bar keep their clicks.
    return at.y < view->titleBarHeight() && view->getComponentAt(at) == view ? 1 : 0;
}

void NexoryPanel::noticeAction(const std::string& action) {
    // The prefix is eight characters long, so "product:abc" asks for "abc". This comes before the
    // account test because a product request can wait, while the page changes below are dropped
    // when signed out.
    if (action.rfind("product:", 0) == 0) {
        requestProduct(juce::String::fromUTF8(action.substr(8).c_str()));
        return;
    }
    if (!shell || !isAccountKnown()) return;
    // Any action other than "library" leads to the home page.
    shell->show(action == "library" ? ui::Page::library : ui::Page::home, {});
}

TrayFacts NexoryPanel::trayFacts() const {
    TrayFacts facts;
    facts.windowExists = true;
    facts.rechecking = rechecking();
    facts.agentMissing = agentMissing();
    facts.firstReadDone = firstRead;
    facts.publicViewOpen = shell != nullptr && shell->openPublicView() != nullptr;
    facts.accountKnown = isAccountKnown();
    return facts;
}

}  // namespace torva::nexory
