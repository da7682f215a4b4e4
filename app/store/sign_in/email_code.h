#pragma once
// The console's sign-in by a one-time code sent by e-mail. It posts two
// small forms to the store's account endpoint: a code request for an
// address (with the S256 challenge of a fresh verifier), then the check of
// the 6 digits typed; the store answers the check with a 64-digit code bound
// to that verifier, which becomes the code-form accountLogin payload. Three
// clocks: a 20 s request deadline, the resend delay (60 s, longer after a
// rate limit) and the code's 600 s lifetime, plus a block after a rate
// limit on the check. Every secret copy is zeroed before it is released.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/support_answer.h"
#include "app/core/support_http.h"
#include "app/store/sign_in/login_action.h"
#include "app/text_ids.h"

namespace torva::nexory::ui {

class EmailCode : public juce::Component, private juce::Timer {
public:
    using Clock = std::chrono::steady_clock;
    using Exchange = std::function<supportsend::Answer(const supporthttp::Request&, const std::atomic<bool>& cancel)>;

    EmailCode();
    ~EmailCode() override;

    // Set by the panel: submit the finished payload; leave for the browser
    // sign-in (true) or the method choice (false).
    std::function<void(std::vector<std::uint8_t>)> onLoginPayload;
    std::function<void(bool)> onLeave;

    // Seams for tests: the steady clock, the store origin, the exchange.
    std::function<Clock::time_point()> clock;
    std::string origin;
    Exchange exchange;

    // Opens the step (the console has reset it and set `active`).
    void open();
    // Timer stopped, inactive, wiped, resend time and e-mail cleared.
    void reset();
    // Cancels and joins a request in flight; forgets the answer, both
    // verifiers, the code, the error, browser-only, the block and the
    // code's expiry. The resend time and the e-mail stay.
    void wipe();
    void post(bool verify);
    void focus();
    void refresh();

    // One tick of the step's timer (the timer calls it; tests call it).
    void tick();

    // The look of one field of the step: indents, colours, the hint in the
    // current language (also its accessible title), Regular 15.
    static void styleEditor(juce::TextEditor& field, Text hint);

    bool active = false;

    // What the step shows and holds, for the console and for tests.
    bool codeSent() const { return !sentVerifier.empty(); }
    bool inFlight() const { return worker.joinable(); }
    bool answerReady() const { return done.load(); }
    bool browserOnly() const { return browserOnlyMode; }
    bool showsError() const { return errorShown; }
    Text errorText() const { return error; }
    Clock::time_point resendTime() const { return resendAt; }
    Clock::time_point blockedTime() const { return blockedUntil; }
    Clock::time_point expiryTime() const { return codeExpiry; }
    // The step's own tick in milliseconds, 0 while it does not tick.
    int tickPeriod() const { return isTimerRunning() ? getTimerInterval() : 0; }

    void resized() override;

    juce::Label messageLine;
    juce::TextEditor emailField, codeField;
    LoginAction primaryButton{0}, changeButton{3}, resendButton{3}, leaveButton{3};

private:
    void timerCallback() override { tick(); }
    Clock::time_point now() const;
    void showError(Text text);
    void startWorker(std::string contentType, std::string body);
    void postThread(std::string contentType, std::string body);
    void clearAnswer();
    void layOut();

    std::string sentVerifier;
    std::string pendingVerifier;
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    supportsend::Answer answer;
    Clock::time_point deadline{};
    Clock::time_point codeExpiry{};
    Clock::time_point blockedUntil{};
    Clock::time_point resendAt{};
    bool verifyStep = false;
    bool browserOnlyMode = false;
    bool errorShown = false;
    Text error = Text::loginCodeOffline;
    std::unique_ptr<juce::KeyListener> fieldKeys;  // Return and Escape in both fields
};

// Percent-encoding of a form value: ASCII letters, digits and _ - . ~ ( )
// kept, every other UTF-8 byte as "%" and two upper-case hex digits.
std::string formEncode(const std::string& text);

// The e-mail the code request accepts: one "@", neither first nor last, no
// blank, tab or line break, at most 254 bytes.
bool acceptableCodeEmail(const std::string& email);

}  // namespace torva::nexory::ui
