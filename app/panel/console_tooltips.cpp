/*
 * Walks from the component up through its parents and gives an empty tip as soon as it meets a
 * shell.
 */
#include "app/panel/console_tooltips.h"

#include "app/shell/shell.h"

namespace torva::nexory {

juce::String ConsoleTooltips::getTipFor(juce::Component& component) {
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<ui::Shell*>(c) != nullptr) return {};
    return ui::QuietTooltipWindow::getTipFor(component);
}

}  // namespace torva::nexory
