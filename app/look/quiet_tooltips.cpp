/*
 * Lets the base constructor register the listener, then removes it, so the order matters.
 */
#include "app/look/quiet_tooltips.h"

namespace torva::nexory::ui {

QuietTooltipWindow::QuietTooltipWindow(juce::Component* parent, int delayMs) : juce::TooltipWindow(parent, delayMs) {
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

}  // namespace torva::nexory::ui
