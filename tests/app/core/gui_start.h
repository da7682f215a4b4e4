#pragma once
// The UI framework started once for the core's component tests (components,
// fonts and images need it); no display is opened.
#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace core_tests {

inline void startGui() {
    // A display name no server has keeps these tests off every display.
    setenv("DISPLAY", ":headless", 0);
    // Never shut down: its shutdown would run after statics it relies on.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    (void)gui;
}

// Runs the message loop until the condition holds, at most `ms`.
inline bool pumpUntil(const std::function<bool()>& condition, int ms = 3000) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() > end) return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(1);
    }
    return true;
}

}  // namespace core_tests
