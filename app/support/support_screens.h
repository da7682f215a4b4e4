#pragma once
// What the shell asks of the support pages it shows: the help page's topic,
// its step and the controls that take the keyboard focus after a switch, and
// the support pages' first control.
#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/screen.h"

namespace torva::nexory::ui {

class HelpScreen : public Screen {
public:
    using Screen::Screen;
    // "plugin" for a product's help flow, "account", or empty.
    virtual juce::String topic() const = 0;
    // The help state's step as the page shows it.
    virtual int step() const = 0;
    // Up to two controls, in order, that receive the focus after a switch.
    virtual std::array<juce::Component*, 2> focusTargets() = 0;
};

// The requests and write pages.
class SupportScreen : public Screen {
public:
    using Screen::Screen;
    virtual void focusFirst() = 0;
};

}  // namespace torva::nexory::ui
