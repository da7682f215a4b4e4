#pragma once
// The balloon of the notification area where the system draws none: a small
// window of its own in the corner of the main display, above the others,
// that the user can click (the balloon's action) and that goes away by
// itself after a while.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory {

class BalloonNotice : public juce::Component, private juce::Timer {
public:
    static constexpr int shownMs = 9000;
    static constexpr int width = 360;

    explicit BalloonNotice(std::function<void()> onClick);
    ~BalloonNotice() override;

    // Replaces what is shown; the last balloon is the one on screen.
    void show(const juce::String& title, const juce::String& text, const juce::Image& icon);

    const juce::String& title() const { return title_; }
    const juce::String& text() const { return text_; }
    // The height the texts need at the notice's width.
    int preferredHeight() const;

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& event) override;
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;

private:
    void timerCallback() override;
    // Gone from the screen and from the desktop: a window kept there hidden
    // still wakes the program for every frame of the display.
    void goAway();
    juce::Rectangle<int> textArea() const;

    std::function<void()> onClick_;
    juce::String title_, text_;
    juce::Image icon_;
};

}  // namespace torva::nexory
