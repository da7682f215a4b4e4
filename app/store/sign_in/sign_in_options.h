#pragma once
// The console's choice of sign-in method: the browser, a code by e-mail or
// a password; while the browser sign-in waits, a waiting text and a cancel
// button in their place.
#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/store/sign_in/login_action.h"

namespace torva::nexory::ui {

class SignInOptions : public juce::Component {
public:
    SignInOptions();

    // "site", "email-code", "password" or "cancel".
    std::function<void(const std::string&)> onChoose;

    // Texts in the current language, which group shows, then the layout.
    // With an address, the browser did not open: the address to copy and
    // open by hand.
    void setWaiting(bool waiting, const juce::String& address = {});
    const juce::String& manualAddress() const { return address_; }
    bool isWaiting() const { return waitingNow; }

    void resized() override;

    LoginAction siteButton{1}, emailButton{2}, passwordButton{3}, cancelButton{0}, copyButton{0};
    juce::Label waitingText;

private:
    bool waitingNow = false;
    bool copied = false;
    juce::String address_;
};

}  // namespace torva::nexory::ui
