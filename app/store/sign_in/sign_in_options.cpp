/*
 * Shows one of two groups of children, the method buttons or the waiting text with its cancel
 * button, and reports each choice as a word through onChoose. setWaiting is the single switch: it
 * stores the state, refreshes texts and visibility, then lays out again. The stored address is
 * non-empty only while waiting, and it alone decides whether the copy button shows and which
 * layout applies.
 */
#include "app/store/sign_in/sign_in_options.h"

#include <algorithm>

#include "app/look/fonts.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

SignInOptions::SignInOptions() {
    const auto wire = [this](juce::Button& b, const char* word) {
        b.onClick = [this, w = std::string(word)] {
            if (onChoose) onChoose(w);
        };
        addAndMakeVisible(b);
    };
    wire(siteButton, "site");
    wire(emailButton, "email-code");
    wire(passwordButton, "password");
    wire(cancelButton, "cancel");
    copyButton.onClick = [this] {
        juce::SystemClipboard::copyTextToClipboard(address_);
        copied = true;
        waitingText.setText(text(Text::helpLinkCopied) + "\n" + address_, juce::dontSendNotification);
    };
    addChildComponent(copyButton);
    waitingText.setJustificationType(juce::Justification::centredLeft);
    waitingText.setMinimumHorizontalScale(1.0f);
    waitingText.setInterceptsMouseClicks(false, false);
    waitingText.setBorderSize({});
    addChildComponent(waitingText);
    setWaiting(false);
}

void SignInOptions::setWaiting(bool waiting, const juce::String& address) {
    waitingNow = waiting;
    // Compared before address_ is overwritten. Calling again with the same address, say to refresh
    // the language, keeps the "copied" wording, while a new address starts over.
    if (address != address_) copied = false;
    address_ = waiting ? address : juce::String();
    const bool manual = address_.isNotEmpty();
    copyButton.setButtonText(text(Text::helpLinkCopy));
    copyButton.setVisible(manual);
    siteButton.setButtonText(text(Text::loginSite));
    emailButton.setButtonText(text(Text::loginByCode));
    passwordButton.setButtonText(text(Text::loginWithPassword));
    cancelButton.setButtonText(text(Text::commonCancel));
    const juce::String waitingWords = !manual ? text(Text::loginSitePending)
                                               : text(copied ? Text::helpLinkCopied : Text::helpLinkFailed) + "\n" + address_;
    waitingText.setText(waiting ? waitingWords : juce::String(), juce::dontSendNotification);
    waitingText.setColour(juce::Label::textColourId, appearance::colours().body);
    waitingText.setVisible(waiting);
    cancelButton.setVisible(waiting);
    siteButton.setVisible(!waiting);
    emailButton.setVisible(!waiting);
    passwordButton.setVisible(!waiting);
    // Called directly because the layout depends on address_, and a change there does not alter
    // the component's size, so JUCE would not call it.
    resized();
}

void SignInOptions::resized() {
    const int w = getWidth();
    const float zoom = appearance::textZoom();
    // The cap shrinks as the zoom grows: at zoom 1 a wide panel gets 16.5, at 1.25 it gets 17.2 /
    // 1.25 = 13.76. A zoom of zero or less counts as 1.
    const float size = std::min(17.2f / (zoom > 0.0f ? zoom : 1.0f), w > 354 ? 16.5f : 14.0f);
    const bool manual = address_.isNotEmpty();
    waitingText.setFont(proseFont(0, manual ? size * 0.8f : size));
    // The address to copy sits over its button, above the cancel one.
    waitingText.setBounds(0, 0, w, manual ? 72 : 88);
    copyButton.setBounds(0, 76, w, 42);
    siteButton.setBounds(0, 0, w, 50);
    emailButton.setBounds(0, 62, w, 50);
    passwordButton.setBounds(0, 122, w, 46);
    // With an address the column is text to 72, copy button 76 to 118, cancel 124 to 168; without
    // one, cancel moves up to 100. These overlap the method buttons, which are hidden meanwhile.
    cancelButton.setBounds(0, manual ? 124 : 100, w, manual ? 44 : 50);
}

}  // namespace torva::nexory::ui
