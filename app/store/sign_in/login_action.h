#pragma once
// The sign-in console's own buttons: the text button in four kinds
// (plain, browser sign-in, e-mail code, link-style) and the round light/dark
// toggle, and the "consolePrimary" switch the console and its look and feel
// read.
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/settling_flash.h"

namespace torva::nexory::ui {

// Sets the component property "consolePrimary", the button's two text
// colours ("accentInk" for primary, "text2" otherwise), and repaints.
void setConsolePrimary(juce::TextButton& button, bool primary);

class LoginAction : public SettlingFlash<juce::TextButton> {
public:
    // 0 plain, 1 browser sign-in (arrow after the text, always primary),
    // 2 e-mail code (envelope before the text), 3 link-style (no fill until
    // hovered).
    explicit LoginAction(int kindOfAction = 0) : kind(kindOfAction) {}

    int kind;

    bool primary() const;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

// A 36 × 36 round icon button: the sun in the dark theme, the moon in the light.
class LoginThemeButton : public SettlingFlash<juce::TextButton> {
public:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

// The fill of a console button after hover and press: a primary fill
// brightened by 0.09 when highlighted, any fill darkened by 0.08 when down.
juce::Colour brightened(juce::Colour c, float amount);
juce::Colour darkened(juce::Colour c, float amount);

}  // namespace torva::nexory::ui
