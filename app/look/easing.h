#pragma once
// Tweens and keyed smoothing computed while painting; a component still
// moving asks the shared motion clock for its next frame.
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace torva::nexory::ui {

// The ease-out curve: a cubic Bézier from (0, 0) to (1, 1) through
// (0.15, 0.83) and (0.2, 1.0); 0 below 0 and 1 above 1.
float ease(float x);

// One tween's state, kept by its caller; `to` below 0 means not started.
struct Motion {
    float from = 0.0f;
    float to = -1.0f;
    double start = 0.0;
};

// The value to draw now for a tween towards `target` over `duration` ms.
// With `enabled` off (first paint, hidden, reduced motion) it jumps.
float animate(Motion& m, float target, double now, double duration, juce::Component* component,
              bool enabled);

// Keyed time-based smoothing towards `target`: the value to draw now and a
// freshness that falls from 1 to 0 over 150 ms after a jump.
std::pair<double, double> motion(const juce::String& key, double target, juce::Component* component);

}  // namespace torva::nexory::ui
