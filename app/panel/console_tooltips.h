#pragma once
// The sign-in console's tooltips. The shell, a child of the same panel,
// keeps a tooltip window of its own, which shows only while the shell does;
// this one leaves the shell's controls to it, so no tip shows twice.
#include "app/look/quiet_tooltips.h"

namespace torva::nexory {

class ConsoleTooltips : public ui::QuietTooltipWindow {
public:
    explicit ConsoleTooltips(juce::Component* panel) : ui::QuietTooltipWindow(panel, 600) {}
    juce::String getTipFor(juce::Component& component) override;
};

}  // namespace torva::nexory
