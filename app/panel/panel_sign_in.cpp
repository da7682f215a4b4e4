// The three ways in from the console: a password typed there, the browser
// sign-in on the store site, and a code sent by e-mail. Each ends in one
// accountLogin request; every copy of a secret is zeroed once the payload
// is built.
#include "app/core/app_settings.h"
#include "app/core/close_hint.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/panel/nexory_panel.h"
#include "app/store/sign_in/sign_in_payload.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory {

void NexoryPanel::chooseSignIn(const std::string& method) {
    if (isAccountKnown() || busy() || rechecking() || agentMissing()) return;
    // The last browser sign-in's failure goes with the next attempt.
    if (statusLabel.getText() == ui::text(ui::Text::loginSiteFailed)) showStatus({}, ReadingResults::Tone::normal);
    try {
        browser.stop();
    } catch (const std::system_error&) {
    }
    passwordEditor.setText({});
    passwordForm = method == "password";
    if (emailCode.active) emailCode.reset();
    siteWait = method == "site";

    if (method == "email-code") {
        // A standing notice on the status line stays.
        if (heldMessage.isEmpty() || statusLabel.getText() != heldMessage)
            showStatus({}, ReadingResults::Tone::normal);
        emailCode.reset();
        emailCode.active = true;
        emailCode.open();
        refreshLayout();
        emailCode.focus();
        return;
    }
    if (method != "site") {
        refreshLayout();
        if (passwordForm && emailEditor.isShowing()) emailEditor.grabKeyboardFocus();
        return;
    }
    refreshLayout();
    juce::Component::SafePointer<NexoryPanel> self(this);
    const bool english = appearance::currentLanguage.load() == appearance::Language::english;
    const bool started = browser.start(
        appsettings::storeOrigin, "site",
        [self](std::string code, std::string verifier, std::string error) {
            if (self != nullptr) {
                self->codeSignIn(std::move(code), std::move(verifier), std::move(error));
            } else {
                tvrc::wipeBytes(code);
                tvrc::wipeBytes(verifier);
            }
        },
        parts.browserOpener, english);
    if (!started) {
        siteWait = false;
        refreshLayout();
        siteSignInFailed();
        return;
    }
    // A browser that did not open leaves the address to open by hand, and
    // the attempt waits for it.
    if (browser.browserFailed()) refreshLayout();
}

void NexoryPanel::passwordSignIn() {
    std::string email = emailEditor.getText().trim().toStdString();
    std::string password = passwordEditor.getText().toStdString();
    if (email.empty() || password.empty()) {
        tvrc::wipeBytes(password);
        showStatus(ui::text(ui::Text::loginMissing), ReadingResults::Tone::problem);
        refreshLayout();
        return;
    }
    auto payload = passwordLoginPayload(email, password);
    tvrc::wipeBytes(password);
    passwordEditor.setText({});
    if (!payload) {
        // No account has an address or password that long: the agent could
        // not even be asked.
        showStatus(ui::text(ui::Text::loginBadCredentials), ReadingResults::Tone::problem);
        refreshLayout();
        return;
    }
    signingIn = true;
    submit(MessageType::accountLogin, std::move(*payload));
}

void NexoryPanel::codeSignIn(std::string code, std::string verifier, std::string error) {
    std::vector<std::uint8_t> payload = error.empty() ? codeLoginPayload(code, verifier) : std::vector<std::uint8_t>{};
    tvrc::wipeBytes(verifier);
    tvrc::wipeBytes(code);
    siteWait = false;
    if (isAccountKnown() || rechecking() || agentMissing()) {
        tvrc::wipeBytes(payload);
        refreshLayout();
        return;
    }
    // The waiting text promised that the program comes back to the front.
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this) {
        window->setVisible(true);
        if (auto* peer = window->getPeer(); peer != nullptr && peer->isMinimised()) peer->setMinimised(false);
        window->toFront(true);
    }
    if (!payload.empty()) {
        signingIn = true;
        siteSignInSent = true;
        submit(MessageType::accountLogin, std::move(payload));
        return;
    }
    refreshLayout();
    if (error != "cancelled") siteSignInFailed();
}

void NexoryPanel::emailCodePayload(std::vector<std::uint8_t> payload) {
    if (isAccountKnown() || agentMissing() || rechecking() || busy() || helpOpen || payload.empty()) {
        tvrc::wipeBytes(payload);
        refreshLayout();
        return;
    }
    signingIn = true;
    submit(MessageType::accountLogin, std::move(payload));
}

void NexoryPanel::leaveForClose() {
    // The creator's read-only preview does not stay open behind a hidden
    // window; a usage question open while the window closes is answered no.
    if (shell) {
        shell->closePublicView(true);
        shell->answerUsageQuestion(false);
    }
    try {
        browser.stop();
    } catch (const std::system_error&) {
    }
    siteWait = false;
    emailCode.reset();
    refreshLayout();
    sayCloseHint(hostRequest, ui::text(ui::Text::trayStillRunningTitle).toStdString(),
                 ui::text(ui::Text::trayStillRunning).toStdString());
}

}  // namespace torva::nexory
