#pragma once
// The UI framework started once for the look tests (fonts, images and
// components need it; no display is opened), with the application's look
// and feel installed as the default one and the dark palette applied.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

#include "app/look/look_and_feel.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/look/ui_clock.h"

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace look_tests {

inline torva::nexory::console::LookAndFeel& startGui() {
    // Without DISPLAY the framework would try ":0.0", which may be some other
    // test's server; a name no server has keeps these tests off every display.
    setenv("DISPLAY", ":headless", 0);
    // Never shut down: its shutdown would run after statics it relies on.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    (void)gui;
    static torva::nexory::console::LookAndFeel* look = [] {
        torva::nexory::appearance::applyStudioTheme(true);
        auto* made = new torva::nexory::console::LookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel(made);
        return made;
    }();
    return *look;
}

// A clock the test moves by hand; the framework's counter comes back after.
class ManualClock {
public:
    explicit ManualClock(double start = 100000.0) : now(start) {
        torva::nexory::ui::setClock([this] { return now; });
    }
    ~ManualClock() { torva::nexory::ui::setClock({}); }
    void advance(double ms) { now += ms; }
    double now;
};

// Test texts are UTF-8 literals.
inline juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// Runs the message loop for a while so posted calls and timers run (the
// framework's own loop step: modal loops are not built in).
inline void pump(int ms = 20) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    do {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Runs the message loop until the condition holds, at most `ms`.
inline bool pumpUntil(const std::function<bool()>& condition, int ms = 3000) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump(2);
    }
    return true;
}

}  // namespace look_tests
