/*
 * Signs in with a six-digit code sent by email, in two requests: one asks for the code, the next
 * verifies it. post checks the input and starts a worker thread; tick, on the timer, joins the
 * finished worker and turns its answer into new state; refresh then derives texts, visibility and
 * the timer from that state. The worker writes only answer and done, and answer is read or cleared
 * only after the join. A successful verification ends in reset and onLoginPayload.
 */
#include "app/store/sign_in/email_code.h"

#include <algorithm>
#include <cmath>

#include "app/core/app_settings.h"
#include "app/core/text_checks.h"
#include "app/look/fonts.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/store/sign_in/pkce.h"
#include "app/store/sign_in/sign_in_payload.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory::ui {

namespace {

using namespace std::chrono_literals;

constexpr const char* formType = "application/x-www-form-urlencoded";

// Return and Escape in the step's fields.
class FieldKeys : public juce::KeyListener {
public:
    std::function<void()> onReturn, onEscape;
    // Return and Escape are consumed even when no function is set; other keys go on to the field.
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override {
        if (key == juce::KeyPress::returnKey) {
            if (onReturn) onReturn();
            return true;
        }
        if (key == juce::KeyPress::escapeKey) {
            if (onEscape) onEscape();
            return true;
        }
        return false;
    }
};

bool sixDigits(const std::string& code) {
    // Compares with '0' and '9' directly, so the locale has no say and other scripts' digits fail.
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string formEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works on UTF-8 bytes, not characters: "@" becomes "%40", a space "%20" and "é" "%C3%A9". The
    // unsigned type matters, since a negative char would give an index outside hex.
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.' || c == '~' || c == '(' || c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A coarse check before anything is sent: one "@" with text on both sides, no blanks or line
// breaks, at most 254 bytes. "a@b" passes; whether the address exists is left to the server.
bool acceptableCodeEmail(const std::string& email) {
    const std::size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == email.size()) return false;
    if (email.find('@', at + 1) != std::string::npos) return false;
    if (email.find_first_of(" \n\t\r") != std::string::npos) return false;
    return email.size() <= 254;
}

EmailCode::EmailCode() : origin(appsettings::storeOrigin) {
    auto keys = std::make_unique<FieldKeys>();
    keys->onReturn = [this] {
        // Return does what the main button does, except in browser-only mode, where only a click
        // leaves for the site.
        if (primaryButton.isEnabled() && !browserOnlyMode) post(codeSent());
    };
    keys->onEscape = [this] {
        if (onLeave) onLeave(false);
    };
    // The fields get a plain pointer to the listener; fieldKeys owns it, and the destructor
    // removes it from both before it goes.
    for (auto* field : {&emailField, &codeField}) field->addKeyListener(keys.get());
    fieldKeys = std::move(keys);

    // Both limits exceed what is accepted: an address over 254 bytes gets an error instead of
    // being cut to fit, and a code may be typed with spaces or hyphens.
    emailField.setInputRestrictions(512);
    codeField.setInputRestrictions(32);
    messageLine.setJustificationType(juce::Justification::centredLeft);
    messageLine.setMinimumHorizontalScale(1.0f);  // wrapped, never squeezed
    messageLine.setBorderSize({});
    messageLine.setInterceptsMouseClicks(false, false);
    setConsolePrimary(primaryButton, true);

    primaryButton.onClick = [this] {
        if (browserOnlyMode) {
            if (onLeave) onLeave(true);
        } else if (primaryButton.isEnabled()) {
            post(codeSent());
        }
    };
    changeButton.setButtonText(text(Text::loginCodeChange));
    changeButton.onClick = [this] {
        // wipe cancels and joins the worker, so a running request would be lost and the interface
        // held up meanwhile.
        if (inFlight()) return;
        wipe();
        // wipe leaves this wait alone. Clearing it lets a corrected address be sent at once, while
        // the old one stays in the field for editing.
        resendAt = {};
        refresh();
        focus();
    };
    resendButton.onClick = [this] { post(false); };
    leaveButton.onClick = [this] {
        if (onLeave) onLeave(false);
    };
    addAndMakeVisible(messageLine);
    addAndMakeVisible(emailField);
    addChildComponent(codeField);
    addAndMakeVisible(primaryButton);
    addChildComponent(changeButton);
    addChildComponent(resendButton);
    addAndMakeVisible(leaveButton);
}

EmailCode::~EmailCode() {
    stopTimer();
    active = false;
    // Joins the worker, which uses this object, while the members still exist.
    wipe();
    resendAt = {};
    emailField.setText({});
    for (auto* field : {&emailField, &codeField}) field->removeKeyListener(fieldKeys.get());
}

EmailCode::Clock::time_point EmailCode::now() const { return clock ? clock() : Clock::now(); }

void EmailCode::styleEditor(juce::TextEditor& field, Text hint) {
    const auto& c = appearance::colours();
    const juce::String words = text(hint);
    field.setIndents(16, 0);
    field.setJustification(juce::Justification::centredLeft);
    field.setColour(juce::TextEditor::textColourId, c.text);
    field.setTextToShowWhenEmpty(words, c.hint);
    field.setTitle(words);
    field.setFont(proseFont(0, 15.0f));
    // setFont and setColour serve text typed from now on; the apply calls restyle what is already
    // in the field.
    field.applyFontToAllText(proseFont(0, 15.0f));
    field.applyColourToAllText(c.text, true);
}

void EmailCode::open() {
    if (!active) return;
    messageLine.setFont(proseFont(0, 14.0f));
    styleEditor(emailField, Text::loginEmail);
    styleEditor(codeField, Text::loginCodeField);
    refresh();
}

// Goes further than wipe: it also forgets the address and the resend wait, and turns the step off.
void EmailCode::reset() {
    stopTimer();
    active = false;
    wipe();
    resendAt = {};
    emailField.setText({});
}

void EmailCode::clearAnswer() {
    tvrc::wipeBytes(answer.body);
    answer.status = 0;
    // Stands for no wait given; tick then uses 60 s.
    answer.retryAfter = -1;
    answer.errorText.clear();
    answer.cancelled = false;
}

void EmailCode::wipe() {
    // Set before the join, because the deadline is enforced by tick on this same thread and could
    // not end the request during the join. The answer is cleared only afterwards, when the worker
    // can no longer write to it.
    cancel = true;
    if (worker.joinable()) worker.join();
    clearAnswer();
    tvrc::wipeBytes(sentVerifier);
    tvrc::wipeBytes(pendingVerifier);
    codeField.setText({});
    done = false;
    errorShown = false;
    browserOnlyMode = false;
    blockedUntil = {};
    codeExpiry = {};
}

void EmailCode::showError(Text t) {
    // Keeps the text's key, not its words, so refresh shows it in the language then current.
    error = t;
    errorShown = true;
}

void EmailCode::focus() {
    if (!isShowing() || inFlight() || browserOnlyMode) return;
    auto& field = codeSent() ? codeField : emailField;
    if (field.isShowing()) field.grabKeyboardFocus();
}

void EmailCode::post(bool verify) {
    if (!active || inFlight() || browserOnlyMode) return;
    const auto t = now();
    // blockedUntil holds back both requests, resendAt only a new code, and codeExpiry only a
    // verification. refresh brings buttons and countdown up to date instead of showing an error.
    if (t < blockedUntil || (verify && (sentVerifier.empty() || t >= codeExpiry)) || (!verify && t < resendAt)) {
        refresh();
        return;
    }
    errorShown = false;
    std::string body;
    if (verify) {
        // "123 456" and "123-456" both become "123456".
        std::string code = codeField.getText().removeCharacters(" -").toStdString();
        if (!sixDigits(code)) {
            tvrc::wipeBytes(code);
            showError(Text::loginCodeLength);
            refresh();
            focus();
            return;
        }
        body = "action=email_code_verify&code_challenge=" + nexoryweb::codeChallenge(sentVerifier) + "&email_code=" + code;
        tvrc::wipeBytes(code);
    } else {
        const std::string email = emailField.getText().trim().toStdString();
        if (!acceptableCodeEmail(email)) {
            showError(Text::loginCodeInvalidEmail);
            refresh();
            focus();
            return;
        }
        // Kept apart from sentVerifier until the server confirms. If a resend fails, the earlier
        // code can still be verified with its own verifier.
        pendingVerifier = nexoryweb::randomHex64();
        const std::string challenge = nexoryweb::codeChallenge(pendingVerifier);
        if (!isHex64(pendingVerifier) || challenge.empty()) {
            tvrc::wipeBytes(pendingVerifier);
            showError(Text::loginCodeUnavailable);
            browserOnlyMode = true;
            refresh();
            return;
        }
        const bool english = appearance::currentLanguage.load() == appearance::Language::english;
        body = "action=email_code_request&code_challenge=" + challenge + "&lang=" + (english ? "en" : "fr") +
               "&email=" + formEncode(email);
    }
    codeField.setText({});
    verifyStep = verify;
    // Both flags are set before the thread starts; later, they could overwrite the worker's done
    // and the answer would never be collected.
    done = false;
    cancel = false;
    deadline = t + 20s;
    startWorker(formType, body);
    refresh();
    tvrc::wipeBytes(body);
}

void EmailCode::startWorker(std::string contentType, std::string body) {
    // If no thread can be started, worker stays unjoinable and the failure is shown like a lost
    // connection.
    try {
        worker = std::thread(&EmailCode::postThread, this, std::move(contentType), std::move(body));
    } catch (...) {
        tvrc::wipeBytes(pendingVerifier);
        showError(Text::loginCodeOffline);
    }
}

void EmailCode::postThread(std::string contentType, std::string body) {
    try {
        supportsend::Body form{std::move(contentType), std::move(body)};
        supporthttp::Request request;
        request.method = "POST";
        request.url = origin + "/api/nexory/account";
        request.body = &form;
        request.answerLimit = 128;
        request.anonymous = true;
        request.asynchronous = true;
        supportsend::Answer got = exchange ? exchange(request, cancel) : supporthttp::perform(request, {}, &cancel);
        tvrc::wipeBytes(form.bytes);
        answer = std::move(got);
    } catch (...) {
        // An exception leaving a thread function would end the program; status 0 makes tick report
        // the step as offline.
        answer.status = 0;
    }
    // Set last, when answer is complete, so the join in tick has next to nothing to wait for.
    done.exchange(true);
}

void EmailCode::tick() {
    if (!active) {
        stopTimer();
        return;
    }
    // With no request running, the timer still serves the countdown and the code's expiry.
    if (!inFlight()) {
        refresh();
        return;
    }
    const auto t = now();
    // Only asks the worker to stop; the result is collected once done is set. A cancelled request
    // counts as status 0 below, even if an answer still came.
    if (t >= deadline) cancel = true;
    if (!done.load()) return;
    worker.join();
    const int status = (cancel.load() || answer.cancelled) ? 0 : answer.status;
    const std::string& body = answer.body;
    std::vector<std::uint8_t> payload;
    const bool verify = verifyStep;
    if (!verify && status == 200 && body == "CODE_SENT") {
        tvrc::wipeBytes(sentVerifier);
        // The new verifier replaces the old only now that its code was sent. From this moment a
        // resend is held back for 60 s and the code is good for 600 s.
        std::swap(sentVerifier, pendingVerifier);
        resendAt = t + 60s;
        codeExpiry = t + 600s;
    } else if (verify && status == 200 && isHex64(body) && t < codeExpiry) {
        payload = codeLoginPayload(body, sentVerifier);
    } else if (status == 200) {
        browserOnlyMode = true;
        showError(Text::loginCodeUnavailable);
    } else if (status == 429) {
        showError(Text::loginCodeRate);
        // A missing or zero wait becomes 60 s and one of 7200 s is cut to 3600 s. After a
        // verification it blocks both requests; after a code request it can lengthen the resend
        // wait but not shorten it.
        const int wait = answer.retryAfter < 1 ? 60 : std::min(answer.retryAfter, 3600);
        if (verify)
            blockedUntil = t + std::chrono::seconds(wait);
        else
            resendAt = std::max(resendAt, t + std::chrono::seconds(wait));
    } else if (verify && status == 401 && body == "CODE_INVALID") {
        showError(Text::loginCodeInvalid);
    } else if (!verify && status == 400) {
        showError(Text::loginCodeInvalidEmail);
    } else if (status == 0) {
        showError(Text::loginCodeOffline);
    } else if (status >= 500 && body == "CODE_UNAVAILABLE") {
        browserOnlyMode = true;
        showError(Text::loginCodeUnavailable);
    } else if (status >= 500) {
        showError(Text::loginCodeOffline);
    } else if (verify && status == 403 && body == "MFA_REQUIRED") {
        browserOnlyMode = true;
        showError(Text::loginCodeWeb);
    } else {
        browserOnlyMode = true;
        showError(Text::loginCodeUnavailable);
    }
    // body refers to answer.body, so it must not be read from here on.
    clearAnswer();
    tvrc::wipeBytes(pendingVerifier);
    if (!payload.empty()) {
        // Everything is cleared before the callback, and nothing of this object is touched after
        // it. The payload is a local and survives the reset.
        reset();
        if (onLoginPayload)
            onLoginPayload(std::move(payload));
        else
            tvrc::wipeBytes(payload);
        return;
    }
    refresh();
    focus();
}

void EmailCode::refresh() {
    const auto& c = appearance::colours();
    const auto t = now();
    const bool sent = codeSent();
    const bool flying = inFlight();
    const bool resendDue = resendAt <= t;
    const double left = std::chrono::duration<double>(resendAt - t).count();
    // Rounded up, so 59.2 s left shows 60 and the count does not show 0 while the wait still runs.
    const int n = static_cast<int>(std::ceil(std::max(left, 0.0)));
    const juce::String wait = textWith(Text::loginCodeWait, {{"n", juce::String(n)}});
    const bool expired = sent && t >= codeExpiry;
    const bool blocked = t < blockedUntil;

    // Replaces any earlier message once the code has run out, but not while a request runs or when
    // only the browser is left.
    if (expired && !flying && !browserOnlyMode) showError(Text::loginCodeExpired);

    if (errorShown) {
        messageLine.setText(text(error), juce::dontSendNotification);
        messageLine.setColour(juce::Label::textColourId, c.errorText);
    } else {
        messageLine.setText(text(sent ? Text::loginCodeEmail : Text::loginCodeRequest), juce::dontSendNotification);
        messageLine.setColour(juce::Label::textColourId, c.label);
    }

    if (sent || browserOnlyMode) {
        emailField.setVisible(false);
        codeField.setVisible(sent && !browserOnlyMode);
    } else {
        emailField.setVisible(true);
        codeField.setVisible(false);
    }
    emailField.setEnabled(!flying);
    codeField.setEnabled(!flying && !expired);

    juce::String primaryText;
    if (browserOnlyMode)
        primaryText = text(Text::loginSite);
    else if (flying)
        primaryText = text(verifyStep ? Text::loginCodeChecking : Text::loginCodeSending);
    else if (sent)
        primaryText = text(Text::loginCodeVerify);
    else
        primaryText = resendDue ? text(Text::loginCodeSend) : wait;
    primaryButton.setButtonText(primaryText);
    bool primaryOn;
    if (browserOnlyMode)
        primaryOn = true;
    else if (flying || blocked)
        primaryOn = false;
    else
        primaryOn = sent ? !expired : resendDue;
    primaryButton.setEnabled(primaryOn);
    primaryButton.setAlpha(primaryOn ? 1.0f : 0.65f);

    const bool extras = sent && !browserOnlyMode;
    changeButton.setVisible(extras);
    resendButton.setVisible(extras);
    changeButton.setButtonText(text(Text::loginCodeChange));
    resendButton.setButtonText(resendDue ? text(Text::loginCodeResend) : wait);
    const bool resendOn = !flying && resendDue && !blocked;
    resendButton.setEnabled(resendOn);
    resendButton.setAlpha(resendOn ? 1.0f : 0.65f);
    changeButton.setEnabled(!flying);

    leaveButton.setButtonText(text(flying ? Text::commonCancel : Text::loginOther));

    layOut();

    // The timer runs only while time can change something: a request, a wait, a block or a code
    // that may expire.
    const bool ticking = active && (flying || !resendDue || blocked || (sent && !expired && !browserOnlyMode));
    if (ticking) {
        // 80 ms picks up an answer promptly; 500 ms is enough for a countdown in seconds. A timer
        // already at the right period is left alone, since starting it again would reset its
        // count.
        const int period = flying ? 80 : 500;
        if (!isTimerRunning() || getTimerInterval() != period) startTimer(period);
    } else {
        stopTimer();
    }
}

void EmailCode::layOut() {
    const int w = getWidth();
    const bool sent = codeSent();
    messageLine.setBounds(0, 0, w, 50);
    emailField.setBounds(0, 58, w, 46);
    // Shares the place of the email field, as refresh never shows both.
    codeField.setBounds(0, 58, w, 46);
    primaryButton.setBounds(0, browserOnlyMode ? 62 : 118, w, 48);
    changeButton.setBounds(0, 171, w / 2, 36);
    // Takes the rest of the width, so an odd one leaves no gap: 301 gives 150 and 151.
    resendButton.setBounds(w / 2, 171, w - w / 2, 36);
    // Moves up when the row above is hidden: that row ends at 171 + 36 = 207, the main button at
    // 118 + 48 = 166, or at 62 + 48 = 110 in browser-only mode.
    leaveButton.setBounds(0, browserOnlyMode ? 121 : sent ? 210 : 177, w, 40);
}

void EmailCode::resized() { layOut(); }

}  // namespace torva::nexory::ui
