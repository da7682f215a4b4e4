#pragma once
// The names under which a failure is left on a button that names no product
// (product rows use the product's id). None can be a product's id.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui::pressed {

// A format's "Move Harbelle plugins here" (or back).
inline juce::String folderMove(const juce::String& format) { return "move:" + format; }
// "Uninstall unticked formats".
inline juce::String formatsRemoval() { return "remove:formats"; }
// The restore page's "Restore now" for a former product.
inline juce::String restore(const juce::String& product) { return "restore:" + product; }
// The migration screen's start.
inline juce::String migrationStart() { return "start:migration"; }

}  // namespace torva::nexory::ui::pressed
