#pragma once
// The glow of a product card after its install was confirmed: the shell
// starts it, the card painters read its level.
#include <map>

#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

// Product key -> start of its glow, on the interface clock (ui::nowMs).
// Message thread only.
std::map<juce::String, double>& glowState();

// 1 outside a glow (no entry, reduced motion, 1600 ms over); during it
// 0.25 rising to 1, falling back to 0.55 and rising again to 1.
float glowLevel(const juce::String& key);
// The level `age` ms into a glow.
float glowLevelAt(double age);

// Some glow is younger than 1600 ms.
bool anyGlowing();

}  // namespace torva::nexory::ui
