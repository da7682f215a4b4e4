#pragma once
// One 60 Hz frame clock for every animation. Each tick repaints the
// components that asked during the previous frame and forgets them; a tick
// with nothing to repaint stops the clock.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace torva::nexory::ui {

class MotionClock : public juce::Timer, public juce::DeletedAtShutdown {
public:
    static MotionClock& instance();
    ~MotionClock() override;

    // One repaint of the component on the next tick (null or already
    // listed: nothing more); starts the clock when it is not running.
    void request(juce::Component* component);
    void timerCallback() override;

    std::size_t pending() const { return listed.size(); }

private:
    MotionClock() = default;
    std::vector<juce::Component::SafePointer<juce::Component>> listed;
};

}  // namespace torva::nexory::ui
