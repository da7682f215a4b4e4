#pragma once
// The tray's window brought to the front for the tray's menu: on this system
// a one-pixel window of the program at the mouse, which takes the keyboard
// focus so that the menu, which closes itself while no window of the
// program has the focus, stays open when the main window is hidden.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory {

class TrayMenuHolder : public juce::Component, private juce::Timer {
public:
    explicit TrayMenuHolder(juce::Point<int> at);
    ~TrayMenuHolder() override;

    // Calls `then` once the holder has the focus, or after 1000 ms without it.
    void whenInFront(std::function<void()> then);

    void paint(juce::Graphics&) override {}

private:
    void timerCallback() override;
    bool inFront() const;

    std::function<void()> then_;
    int waited_ = 0;
};

}  // namespace torva::nexory
