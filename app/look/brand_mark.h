#pragma once
// The brand symbol (678 × 543), drawn in one ink: the chrome shows it beside the
// navigation, the settings page on the membership card.
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

std::unique_ptr<juce::Drawable> brandMark(juce::Colour ink);

}  // namespace torva::nexory::ui
