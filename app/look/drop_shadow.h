#pragma once
// The framework's drop shadow of a path (juce::DropShadow::drawForPath), its
// blur's rows and then its columns worked side by side on a few threads: the
// same pixels in a fraction of the time, for a shadow a first paint waits on.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// As juce::DropShadow(colour, radius, offset).drawForPath(g, path).
void drawDropShadowForPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                           juce::Point<int> offset);

}  // namespace torva::nexory::ui
