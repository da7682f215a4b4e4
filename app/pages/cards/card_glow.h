#pragma once
// The glow of a product card after its install was confirmed: the shell
// starts it, the card painters read its level.
#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// Product key -> start of its glow, on the interface clock (ui::nowMs).
// Message thread only.
std::map<juce::String, double>& glowState();

// 1 outside a glow (no entry, reduced motion, 1600 ms over); during it
// 0.25 rising to 1, falling back to 0.55 and rising again to 1.
float glowLevel(const juce::String& key);
// The same, noting that `in` drew the glowing text in `area` (its own
// coordinates), so that the glow repaints that area alone.
float glowLevel(const juce::String& key, juce::Component& in, juce::Rectangle<float> area);
// Repaints the areas noted while a glow ran since the last call and forgets
// them.
void repaintGlowingAreas();
// The level `age` ms into a glow.
float glowLevelAt(double age);

// Some glow is younger than 1600 ms.
bool anyGlowing();

}  // namespace torva::nexory::ui
