#pragma once
// The framework's tooltip window without its global mouse listener. That
// listener makes the framework ask the X server where the pointer is 50
// times a second from the first pointer move on, for as long as the program
// runs, even idle with the pointer elsewhere. The window's own timer still
// finds the component under the pointer, and the click and wheel counters
// still hide a tip.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

class QuietTooltipWindow : public juce::TooltipWindow {
public:
    QuietTooltipWindow(juce::Component* parent, int delayMs);
};

}  // namespace torva::nexory::ui
