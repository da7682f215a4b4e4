#include "app/panel/nexory_panel.h"

#include "app/support/help_tips.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/look/appearance_document.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/store/catalogue/status_texts.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory {

// The shell as the reading results reach it.
class NexoryPanel::ShellBridge : public ShellHandOver {
public:
    explicit ShellBridge(ui::Shell& s) : shell(s) {}
    const ui::Session& session() const override { return shell.currentSession(); }
    void applySession(ui::Session s) override { shell.applySession(std::move(s)); }
    // A quiet reading of an unchanged catalogue is merged in place.
    void takeSession(ui::Session s) override { shell.takeSession(std::move(s)); }
    void readFinished(const juce::String& text) override { shell.readFinished(text); }
    void readFailed(const juce::String& text) override { shell.readFailed(text); }
    void runAfterRead() override { shell.runAfterRead(true); }
    void shareInstallationDescriptors() override { shell.shareInstallationDescriptors(true); }

private:
    ui::Shell& shell;
};

NexoryPanel::NexoryPanel(PanelParts panelParts)
    : statusSpoken(juce::AccessibilityRole::staticText, [this] { return statusLabel.getText(); }),
      parts(std::move(panelParts)),
      reader(*this, parts.reader),
      results(*this, *this, parts.clock) {
    retry.random = parts.random ? parts.random : systemRandom();
    languageChoice = parts.languageToChoose;
    // The appearance applied at start ("appearance.json") is the one held: a
    // signed-out reading keeps it, and an answer that repeats it is neither
    // written again nor applied again.
    appearanceValue = appearance::current().document;

    passwordEditor.setPasswordCharacter(static_cast<juce::juce_wchar>('*'));
    emailEditor.setInputRestrictions(512);
    passwordEditor.setInputRestrictions(4096);
    for (auto* label : {&statusLabel, &titleLabel, &versionLabel, &spinnerCaption})
        label->setInterceptsMouseClicks(false, false);
    statusLabel.setJustificationType(juce::Justification::topLeft);
    statusLabel.setMinimumHorizontalScale(1.0f);  // its box is measured wrapped: never squeezed onto one line
    for (auto* label : {&statusLabel, &titleLabel, &versionLabel, &spinnerCaption}) label->setBorderSize({});
    productNameLabel.setBorderSize({});
    productNameLabel.setInterceptsMouseClicks(false, false);
    languageLead.setBorderSize({});
    languageLead.setInterceptsMouseClicks(false, false);
    spinnerCaption.setJustificationType(juce::Justification::centred);

    makeShell();
    helpActions.say = [this](const juce::String& text) { showToast(text); };
    helpActions.checkForUpdates = [this] {
        if (parts.checkForUpdates) parts.checkForUpdates();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*>{&titleLabel, &versionLabel, &emailEditor,
                                                                       &passwordEditor, &signInButton, &retryButton,
                                                                       &statusLabel})
        addAndMakeVisible(c);
    style();
    for (juce::Component* c : std::initializer_list<juce::Component*>{&spinnerCaption, &spinner})
        addChildComponent(c);
    if (shell) addChildComponent(*shell);
    makeHelpCard();
    addChildComponent(toast);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &signInOptions, &emailCode, &themeButton, &productNameLabel, &backButton, &downloadButton, &statusSpoken,
             &languageLead, &frenchButton, &englishButton})
        addChildComponent(c);

    // Wiring.
    signInButton.onClick = [this] { passwordSignIn(); };
    passwordEditor.onReturnKey = [this] {
        if (signInButton.isEnabled()) signInButton.triggerClick();
    };
    retryButton.onClick = [this] {
        if (busy()) return;
        if (agentMissing())
            startAgent();
        else if (rechecking())
            submit(MessageType::accountStatus, {});
    };
    downloadButton.onClick = [this] {
        if (heldUrl.isNotEmpty() && parts.openLink) parts.openLink(heldUrl);
    };
    frenchButton.onClick = [this] { chooseLanguage(appearance::Language::french); };
    englishButton.onClick = [this] { chooseLanguage(appearance::Language::english); };
    themeButton.onClick = [this] {
        if (shell) shell->switchTheme(!appearance::darkTheme());
    };
    backButton.onClick = [this] { chooseSignIn("cancel"); };
    signInOptions.onChoose = [this](const std::string& method) { chooseSignIn(method); };
    emailCode.onLeave = [this](bool site) { chooseSignIn(site ? "site" : "cancel"); };
    emailCode.onLoginPayload = [this](std::vector<std::uint8_t> payload) { emailCodePayload(std::move(payload)); };

    setSize(appearance::metrics().windowWidth, appearance::metrics().windowHeight);
    refreshLayout();
    juce::Desktop::getInstance().addFocusChangeListener(this);
    if (parts.inbox != nullptr) parts.inbox->addListener(this);
    startTimer(tickMs);
}

NexoryPanel::~NexoryPanel() {
    emailCode.reset();
    try {
        browser.stop();
    } catch (const std::system_error&) {
    }
    if (help) help->removeListener(this);
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    if (parts.inbox != nullptr) parts.inbox->removeListener(this);
    if (watchedWindow != nullptr) watchedWindow->removeComponentListener(this);
    stopTimer();
    closing = true;
    reader.close();
    results.setShell(nullptr);
    themeChoice.reset();
    helpCard.reset();
    spareShell.reset();
    retiredShells.clear();
    shell.reset();
}

std::int64_t NexoryPanel::now() const {
    if (parts.clock) return parts.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<ui::Shell> NexoryPanel::buildShell() {
    juce::Component::SafePointer<NexoryPanel> self(this);
    auto made = std::make_unique<ui::Shell>(
        [self] {
            if (self == nullptr) return;
            const auto* s = self->shell.get();
            if (self->isAccountKnown() && s != nullptr && catalogueIsReady(s->currentSession())) {
                // The user waits for this one: a failure is told, never a refresh.
                self->results.askRefreshByUser();
                self->userRefresh = true;
                self->askReread();
                // Refresh looks for support replies too, not only on the inbox's schedule.
                if (self->parts.inbox != nullptr) self->parts.inbox->refresh();
            } else {
                self->submit(MessageType::accountStatus, {});
            }
        },
        [self] {
            if (self == nullptr) return;
            // Signing out takes the shell's installer with it: what it was
            // installing is said on the console rather than lost without a word.
            self->cancelledBySignOut.clear();
            if (const auto* s = self->shell.get()) {
                const InstallProgress p = s->actions.progressNow();
                const ui::ProductState* product = ui::findProduct(s->currentSession(), p.subject);
                if (p.busy && !p.uninstalling && !p.migration && product != nullptr)
                    self->cancelledBySignOut = ui::textWith(ui::Text::installSignOutCancelled, {{"name", product->name}});
            }
            self->submit(MessageType::accountLogout, {});
        },
        [self](bool on) {
            if (self == nullptr) return;
            self->draftPreview = on && self->draftAppearance.isObject();
            self->restyle(self->draftPreview ? self->draftAppearance : self->appearanceValue);
        },
        parts.shell);
    made->requestRead = [self] {
        if (self != nullptr && self->isAccountKnown()) self->askReread();
    };
    made->pageShown = [self] {
        if (self != nullptr) self->notePageView(self->isShowing());
    };
    made->noticesChanged = [self](const std::vector<ui::Notice>& notices) {
        if (self == nullptr) return;
        if (self->windowHeld)
            self->heldNotices = notices;
        else
            self->noticesChanged(notices);
    };
    // An install that ends while the window is away is told in a balloon
    // that opens its product.
    made->installEnded = [self](const juce::String& productId, const juce::String& name, const juce::String& sentence) {
        if (self == nullptr || self->isShowing() || !Announcer::notificationsOn(self->hostRequest)) return;
        self->hostRequest(name.toStdString(), sentence.toStdString(), "product:" + productId.toStdString(), [](bool) {});
    };
    made->workEnded = [self] {
        if (self != nullptr && self->onWorkEnded) self->onWorkEnded();
    };
    if (!themeFolder.empty()) made->themeChanged = [self](bool dark) {
        if (self != nullptr) self->saveStudioTheme(dark);
    };
    return made;
}

void NexoryPanel::makeShell(juce::Rectangle<int> bounds) {
    // The one built while the reading's catalogue was read, else one built now.
    juce::Component::SafePointer<NexoryPanel> self(this);
    if (spareShell != nullptr) {
        shell = std::move(spareShell);
        shell->followLinks();
    } else {
        shell = buildShell();
    }
    if (parts.inbox != nullptr) shell->setInbox(parts.inbox);
    help = shell->actions.help;
    if (help) {
        help->addListener(this);
        // "Start again" starts the agent's service even while a reading
        // waits for it, and says where the user pressed whether it started.
        help->restartAgent = [self] {
            if (self == nullptr || self->startingAgent) return false;
            self->startAgent();
            self->notice(self->agentStartText.isNotEmpty() ? self->agentStartText
                                                           : ui::text(ui::Text::agentWindowsStarted));
            return true;
        };
        help->latestVersion = offeredVersion;
        help->installerPage = feedInstallerPage;
        help->lastUpdateCheck = feedVerifiedAt;
    }
    if (helpCard != nullptr) makeHelpCard();
    if (windowCallbacks.close) setWindowCallbacks(windowCallbacks);
    shell->setZoom(windowZoom);
    bridge = std::make_unique<ShellBridge>(*shell);
    results.setShell(bridge.get());
    shellSizeHeld = !bounds.isEmpty();
    shell->setBounds(shellSizeHeld ? bounds : getLocalBounds());
    if (getIndexOfChildComponent(shell.get()) < 0) addChildComponent(*shell);
}

void NexoryPanel::noticesChanged(const std::vector<ui::Notice>& notices) {
    if (isShowing() && themeChoice != nullptr) return;
    if (shell->openPublicView() == nullptr && isAccountKnown() && accountEmail().isNotEmpty()) announce(notices);
}

void NexoryPanel::makeHelpCard() {
    if (helpCard != nullptr) removeChildComponent(helpCard.get());
    helpCard.reset();
    if (!parts.helpCard || !help) return;
    helpCard = std::make_unique<ui::HelpCard>(help);
    helpCard->close = [this] { closeHelpCard(); };
    helpCard->act = [this](const diagnostic::ClientAdvice& tip) {
        if (help) help::actOnTip(*help, &helpActions, tip);
    };
    addChildComponent(*helpCard);
    if (helpOpen) helpCard->build();
}

void NexoryPanel::destroyShell() {
    if (help) {
        help->removeListener(this);
        help->restartAgent = nullptr;
    }
    help.reset();
    results.setShell(nullptr);
    bridge.reset();
    if (windowHeld && shell) {
        // Taking the old shell down (its pages, its picture loader, its
        // workers) is nothing the window's first paint needs: it goes once
        // the window has been drawn. Until then it hears and shows nothing.
        shell->setInbox(nullptr);
        removeChildComponent(shell.get());
        retiredShells.push_back(std::move(shell));
    }
    shell.reset();
    shellSizeHeld = false;
    heldNotices.reset();
}

// ---- the reader and the results ---------------------------------------------

void NexoryPanel::submit(MessageType type, std::vector<std::uint8_t> payload) {
    const bool signingIn = type == MessageType::accountLogin;
    reader.submit(type, std::move(payload));
    if (signingIn && !shellFace() && onShellFaceAhead) onShellFaceAhead();
    if (signingIn && !shellFace() && parts.heroAhead) parts.heroAhead();
    tickSoon();
}

void NexoryPanel::tickSoon() {
    if (!closing && getTimerInterval() != tickMs) startTimer(tickMs);
}

void NexoryPanel::noteIncident(const char* word) {
    if (parts.incidentNote) parts.incidentNote(word);
}

void NexoryPanel::readAgain() {
    if (isAccountKnown()) askReread();
}

void NexoryPanel::askReread() {
    // Asked while a reading runs: read again once it has ended.
    if (reader.running())
        results.askRereadAfterReading();
    else
        refreshRequested = true;
    tickSoon();
}

void NexoryPanel::readingStarted() {
    results.session().reading = true;
    if (shell) shell->readingBegan();
    refreshLayout();
    juce::Component::SafePointer<ui::Shell> s(shell.get());
    juce::MessageManager::callAsync([s] {
        if (s != nullptr) s->refreshPage();
    });
    if (!rechecking() && !agentMissing()) showStatus(ui::text(ui::Text::commonChecking), ReadingResults::Tone::normal);
}

void NexoryPanel::accountAnswered() {
    // The shell a reading that signs in opens is built while the agent reads
    // its catalogue and status, not after: only where it will replace the
    // shell of no account.
    if (closing || spareShell != nullptr || isAccountKnown() || !reader.running()) return;
    // A start signed in has no submit: its hero begins here.
    if (parts.heroAhead) parts.heroAhead();
    spareShell = buildShell();
    // Links still open through the shell shown until the new one is.
    if (shell) shell->followLinks();
}

void NexoryPanel::dropSpareShell() {
    if (spareShell == nullptr) return;
    if (windowHeld)
        retiredShells.push_back(std::move(spareShell));
    else
        spareShell.reset();
}

void NexoryPanel::readingNotStarted(bool) {
    retry.plan(now(), false);
    signingIn = false;
    showStatus(agentStatusTextNumber(ReplyStatus::internalError), ReadingResults::Tone::problem);
    refreshLayout();
    if (!shellFace() && onShellFaceNotTaken) onShellFaceNotTaken();
    if (parts.heroAheadSettled) parts.heroAheadSettled();
}

void NexoryPanel::readResults() {
    auto reading = reader.take();
    if (!reading) return;
    readingType = reading->request;
    readingCause = reading->cause;
    const bool shellFaceBefore = shellFace();
    {
        // The window follows once, below, with the shell built and laid out:
        // its native window is then made and painted at its size at once.
        // The balloons of the notices wait for that paint.
        const juce::ScopedValueSetter<bool> hold(windowHeld, true);
        results.apply(std::move(*reading));
        if (!isAccountKnown() && cancelledBySignOut.isNotEmpty())
            showStatus(std::exchange(cancelledBySignOut, {}), ReadingResults::Tone::notice);
        // The reading opens the shell (a start signed in): its backdrop is
        // made while the shell is built and its window placed.
        if (!shellFaceBefore && shellShown() && onShellFaceAhead) onShellFaceAhead();
        if (!shell) {
            // The reading ended the account the shell was built for: a new
            // shell for the new state, given what the reading found. When
            // the window is about to take the shell's face, its pages are
            // laid out once, at the size the window will give them, not at
            // the card's and the sizes passed on the way.
            juce::Rectangle<int> ahead;
            if (isAccountKnown() && !shellFaceBefore && shellFace() && shellBoundsAhead) ahead = shellBoundsAhead();
            makeShell(ahead);
            if (isAccountKnown()) shell->applySession(results.session());
            if (agentAnswered) tellHelp(*agentAnswered);
            refreshLayout();
        }
    }
    if (onLayout) onLayout();
    if (std::exchange(artReleaseHeld, false) && !wide) wideArt.release();
    for (auto& work : std::exchange(afterLayout, {})) work();
    // The shell paints no card: the compact card's shadow is made again if
    // the card comes back.
    if (!shellFaceBefore && shellFace()) compactShadow = {};
    // Built for a reading that did not open a new shell after all.
    spareShell.reset();
    retiredShells.clear();
    if (parts.heroAheadSettled) parts.heroAheadSettled();
    // A reading that leaves the console up (a refused sign-in) has no use
    // for what was made for the shell's window.
    if (!shellFace() && onShellFaceNotTaken) onShellFaceNotTaken();
    // A window that did not place itself again leaves the shell the panel's size.
    windowPlaced();
    if (heldNotices && shell) noticesChanged(*std::exchange(heldNotices, std::nullopt));
    if (signedInThroughSite.isNotEmpty() && isAccountKnown())
        notice(ui::textWith(ui::Text::loginSignedInAs, {{"email", std::exchange(signedInThroughSite, {})}}));
}

void NexoryPanel::windowPlaced() {
    if (std::exchange(shellSizeHeld, false) && shell) shell->setBounds(getLocalBounds());
}

void NexoryPanel::accountKnown() {
    firstRead = true;
    signingIn = false;
}

void NexoryPanel::tellHelp(bool answered) {
    agentAnswered = answered;
    if (!help) return;
    help->agentPresent = answered;
    help->agentKnown = true;
}

void NexoryPanel::showStatus(const juce::String& text, ReadingResults::Tone tone) {
    statusLabel.setText(text, juce::dontSendNotification);
    statusError = tone == ReadingResults::Tone::problem;
    statusNotice = tone == ReadingResults::Tone::notice;
    const auto& c = appearance::colours();
    statusLabel.setColour(juce::Label::textColourId, statusError                                           ? c.errorText
                                                     : (heldMessage.isNotEmpty() && text == heldMessage) ? c.text2
                                                                                                          : c.muted);
}

void NexoryPanel::notice(const juce::String& text) {
    if (shell && shell->actions.say)
        shell->actions.say(text);
    else
        showToast(text);
}

void NexoryPanel::dropAccountView() {
    draftAppearance = juce::var();
    draftPreview = false;
}

void NexoryPanel::accountChanged(const juce::String& account, const juce::String& agentVersion, bool signedIn,
                                 bool needsLogin) {
    if (!signedIn || account != knownAccount) {
        retry.reset();
        refreshRequested = false;
    }
    knownAccount = account;
    // Which account the browser signed in is said once: a sign-in the user
    // did not mean (someone else's account) is seen at once.
    if (std::exchange(siteSignInSent, false) && signedIn) signedInThroughSite = account;
    if (agentVersion.isNotEmpty()) agentVersionText = agentVersion.toStdString();
    // A changed account empties the inbox.
    if (parts.inbox != nullptr) parts.inbox->accountRead(signedIn ? account : juce::String(), agentVersion);
    if (signedIn && parts.linkInstallation) {
        // The link's file reads and its thread wait for the shell's first paint.
        auto link = [this, account, version = agentVersionText] {
            if (isAccountKnown() && accountEmail() == account) parts.linkInstallation(account, version);
        };
        if (windowHeld)
            afterLayout.push_back(std::move(link));
        else
            link();
    }
    if ((signedIn || needsLogin) && parts.usageAccount) parts.usageAccount(signedIn ? account : juce::String(), agentVersion);
}

// ---- faces -------------------------------------------------------------------

bool NexoryPanel::showsHeldMessage() const {
    return !spinner.isVisible() && heldMessage.isNotEmpty() && heldUrl.isNotEmpty() &&
           statusLabel.getText() == heldMessage;
}

void NexoryPanel::leaveEmailCode() {
    if (!emailCode.active) return;
    emailCode.reset();
}

void NexoryPanel::refreshLayout() {
    const auto& options = appearance::options();
    if (firstRead) backgroundFill = false;

    const bool L = languageChoice;
    if (themeChoice != nullptr) {
        themeChoice->setVisible(!L);
        if (!L) {
            for (auto* child : getChildren())
                if (child != themeChoice.get()) child->setVisible(false);
            resized();
            repaint();
            if (onLayout && !windowHeld) onLayout();
            return;
        }
    }
    const bool A = isAccountKnown();
    if (A) helpOpen = false;
    const bool R = firstRead, B = busy(), K = rechecking(), M = agentMissing();
    const bool H = helpOpen && helpCard != nullptr;
    const bool S = !A && !L && (!R || (B && !K));
    const bool G = H && !A && !L && R && !S;
    if (helpCard) helpCard->setVisible(G);
    const bool E = R && !A && !S && !L && !G;
    const auto show = [](juce::Component* c, bool on) {
        if (c != nullptr) c->setVisible(on);
    };
    show(helpLink.get(), E && parts.helpCard);
    for (juce::Component* c : {static_cast<juce::Component*>(&frenchButton), static_cast<juce::Component*>(&englishButton),
                               static_cast<juce::Component*>(&languageLead)})
        c->setVisible(L);
    const bool helpShown = helpCard != nullptr && helpCard->isVisible();
    titleLabel.setVisible((!A || L) && !helpShown);
    show(closeLink.get(), !A || L);
    versionLabel.setVisible((!A || L) && options.loginShowVersion);
    statusLabel.setVisible(E);
    statusSpoken.setVisible(E);
    downloadButton.setVisible(E && showsHeldMessage());
    for (juce::Component* c : {static_cast<juce::Component*>(&emailEditor), static_cast<juce::Component*>(&passwordEditor),
                               static_cast<juce::Component*>(&signInButton)})
        c->setVisible(E && !K);
    show(forgotLink.get(), E && !K && options.loginShowLinks);
    show(createLink.get(), E && !K && options.loginShowLinks);

    if (A || M || K) {
        leaveEmailCode();
        if (siteWait) {
            try {
                browser.stop();
            } catch (const std::system_error&) {
            }
        }
        passwordForm = siteWait = false;
    }
    const bool W = E && !K && !M && !B;
    emailCode.setVisible(W && emailCode.active);
    signInOptions.setVisible(W && !passwordForm && !emailCode.active);
    backButton.setVisible(W && passwordForm);
    backButton.setButtonText(ui::text(ui::Text::loginOther));
    if (emailCode.isVisible()) {
        emailCode.refresh();
        for (juce::Component* c : std::initializer_list<juce::Component*>{&emailEditor, &passwordEditor, &signInButton,
                                                                           forgotLink.get(), createLink.get()})
            show(c, false);
    } else if (signInOptions.isVisible()) {
        signInOptions.setWaiting(siteWait, siteWait ? juce::String(browser.manualAddress()) : juce::String());
        for (juce::Component* c :
             std::initializer_list<juce::Component*>{&emailEditor, &passwordEditor, &signInButton, forgotLink.get()})
            show(c, false);
        show(createLink.get(), !siteWait && options.loginShowLinks);
        show(helpLink.get(), !siteWait && parts.helpCard);
    }
    spinner.setVisible(S);
    spinnerCaption.setVisible(S);

    wide = (W || (S && signingIn && !G)) && !showsHeldMessage() && statusHeight() <= 100 && wideAllowed();
    themeButton.setVisible(wide);
    productNameLabel.setVisible(wide);

    const float zoom = appearance::textZoom() > 0.0f ? appearance::textZoom() : 1.0f;
    const auto* look = console::LookAndFeel::current();
    const auto typeface = [look](int slot) { return look != nullptr ? look->typeface(slot) : nullptr; };
    if (wide) {
        const juce::Font big = ui::font(typeface(5), std::min(37.0f / zoom, 36.0f)).withExtraKerningFactor(-0.04f);
        titleLabel.setFont(big);
        productNameLabel.setFont(big);
        titleLabel.setText(ui::text(ui::Text::loginMemberTitle), juce::dontSendNotification);
        productNameLabel.setText(ui::text(ui::Text::helpPartNexory), juce::dontSendNotification);
        versionLabel.setFont(ui::proseFont(0, 11.5f));
        for (auto* e : {&emailEditor, &passwordEditor}) {
            e->setFont(ui::proseFont(0, 15.0f));
            e->applyFontToAllText(ui::proseFont(0, 15.0f));
        }
        show(createLink.get(), W && !emailCode.active && !siteWait && options.loginShowLinks);
    } else {
        // Freeing the picture unmaps megabytes: after the window's first paint.
        if (windowHeld)
            artReleaseHeld = true;
        else
            wideArt.release();
        versionLabel.setFont(ui::proseFont(0, 8.928571f));
        for (auto* e : {&emailEditor, &passwordEditor}) {
            e->setFont(ui::proseFont(0, 10.714286f));
            e->applyFontToAllText(ui::proseFont(0, 10.714286f));
        }
        titleLabel.setText(ui::text(L ? ui::Text::languageTitle : ui::Text::loginTitle), juce::dontSendNotification);
        titleLabel.setFont(ui::font(typeface(5), 26.0f).withExtraKerningFactor(-0.03f));
    }
    const juce::String caption = ui::text(signingIn ? ui::Text::loginSigningIn : ui::Text::loginLoading);
    spinnerCaption.setText(caption, juce::dontSendNotification);
    spinner.setTitle(caption);

    if (shell) {
        if (!A || L) {
            if (shell->openPublicView() != nullptr) shell->closePublicView(false);
            shell->setVisible(false);
        } else {
            shell->setVisible(shell->openPublicView() == nullptr);
        }
    }
    consoleButtonStyle(signInButton, !M);
    retryButton.setVisible(E && (M || K));
    signInButton.setEnabled(!B && !K);
    retryButton.setEnabled(!B);
    const bool answered = !passwordEditor.isEnabled() && !B;
    emailEditor.setEnabled(!B);
    passwordEditor.setEnabled(!B);

    resized();
    repaint();
    // A refused password: the field was disabled while the agent was asked,
    // which sent the focus elsewhere; it comes back for the next try.
    if (answered && statusError && passwordForm && passwordEditor.isShowing()) passwordEditor.grabKeyboardFocus();
    if (onLayout && !windowHeld) onLayout();
}

bool NexoryPanel::wideAllowed() {
    std::optional<juce::Rectangle<int>> area;
    if (parts.displayArea) {
        area = parts.displayArea(getScreenBounds());
    } else {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = isShowing() ? displays.getDisplayForRect(getScreenBounds()) : displays.getPrimaryDisplay();
        if (display != nullptr) area = display->userArea;
    }
    if (!area) return true;
    const float textScale = appearance::textZoom();
    const float s = (parts.zoomFactor ? parts.zoomFactor(area->getHeight(), textScale) : 1.0f) * textScale;
    return area->getWidth() >= s * 900.0f && area->getHeight() >= s * 660.0f;
}

void NexoryPanel::showToast(const juce::String& text) {
    toast.show(text, 2800, 10.0f);
    const bool consoleShown = themeChoice == nullptr && !backgroundFill && !shellShown();
    if (consoleShown) toast.setTopLeftPosition(toast.getX(), cardBounds.getBottom() - toast.getHeight() - 16);
}

void NexoryPanel::siteSignInFailed() {
    // Left on the card over the way to try again, until the next attempt,
    // as well as said; a standing notice keeps its place.
    const juce::String failed = ui::text(ui::Text::loginSiteFailed);
    if (heldMessage.isEmpty() || statusLabel.getText() != heldMessage) {
        showStatus(failed, ReadingResults::Tone::problem);
        refreshLayout();
    }
    showToast(failed);
}

// ---- timer -------------------------------------------------------------------

void NexoryPanel::timerCallback() {
    const bool showing = isShowing();
    bool woke = showing && !wasShowing;
    const bool foreground =
        showing && (parts.foreground ? parts.foreground() : juce::Process::isForegroundProcess());
    if (foreground != lastForeground) {
        lastForeground = foreground;
        if (woke || foreground) woke = true;
        if (foreground && onForeground) onForeground();
    }
    if (showing != wasShowing && shell) shell->windowShowingChanged();
    wasShowing = showing;
    readResults();
    notePageView(showing);
    if (!(themeChoice != nullptr && showing)) periodicWork(showing, woke);
    const bool resting = !busy() && !refreshRequested && !wokeLatch && !layoutCheckPending && !userRefresh;
    const int period = resting ? restingPeriod(showing) : tickMs;
    if (getTimerInterval() != period) startTimer(period);
}

int NexoryPanel::restingPeriod(bool showing) {
    if (pageViewWaits(showing)) return restingTickMs;
    const std::int64_t t = now();
    std::int64_t due = 0;
    const auto sooner = [&due](std::int64_t at) {
        if (at != 0 && (due == 0 || at < due)) due = at;
    };
    // The clock starts a reading only while signed in or re-checking a problem.
    if (isAccountKnown() || rechecking()) sooner(retry.dueAt(t, showing));
    if (parts.inbox != nullptr) sooner(parts.inbox->tickDueAt(showing && isAccountKnown()));
    if (due == 0) return longRestMs;
    return static_cast<int>(std::clamp<std::int64_t>(due - t, tickMs, longRestMs));
}

bool NexoryPanel::pageViewWaits(bool showing) const {
    return showing && shell != nullptr && usageCounting && isAccountKnown() && firstRead && !languageChoice &&
           themeChoice == nullptr && !(pageNoted && shell->currentPage() == notedPage);
}

void NexoryPanel::checkSoon() {
    if (closing || std::exchange(checkPosted, true)) return;
    juce::WeakReference<NexoryPanel> self(this);
    juce::MessageManager::callAsync([self] {
        if (self == nullptr) return;
        self->checkPosted = false;
        if (!self->closing) self->timerCallback();
    });
}

void NexoryPanel::parentHierarchyChanged() {
    // The window whose showing and minimising are followed.
    auto* top = getTopLevelComponent();
    if (top == this) top = nullptr;
    if (top == watchedWindow) return;
    if (watchedWindow != nullptr) watchedWindow->removeComponentListener(this);
    watchedWindow = top;
    if (watchedWindow != nullptr) watchedWindow->addComponentListener(this);
    checkSoon();
}

void NexoryPanel::componentBeingDeleted(juce::Component& c) {
    if (&c == watchedWindow) watchedWindow = nullptr;
}

}  // namespace torva::nexory
