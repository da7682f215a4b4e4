#pragma once
// Rows of premultiplied ARGB pixels blended onto others with the very
// arithmetic of the software renderer's pixel blend (PixelARGB::blend), a
// few pixels a step: a fade's frames blend whole covers and glows, and the
// renderer blends them one pixel at a time.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// to[i].blend(from[i], extraAlpha) for each of the n pixels; extraAlpha
// from 0 to 256, where 256 is to[i].blend(from[i]).
void blendRow(juce::PixelARGB* to, const juce::PixelARGB* from, int n, juce::uint32 extraAlpha = 256);

}  // namespace torva::nexory::ui
