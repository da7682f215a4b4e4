#pragma once
// The background pictures (RCDATA 10 French, 11 English): PNGs of exactly
// 1512 x 888 pixels that carry the window's look and visible texts.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::installer {

inline constexpr unsigned frenchPictureResource = 10;
inline constexpr unsigned englishPictureResource = 11;

// The picture of a language at the current window size (windowWidth x
// windowHeight), premultiplied ARGB; a null image when it is missing, not a
// PNG of exactly 1512 x 888, or cannot be scaled.
juce::Image loadBackground(bool french);

// Area-averaging resampling (each target pixel the mean of the source area
// it covers, as WIC's Fant mode does), premultiplied ARGB in and out.
juce::Image scalePicture(const juce::Image& source, int width, int height);

// Copies that part of `background` to (0, 0) of the context.
void paintBackground(juce::Graphics& g, int sourceX, int sourceY, int width, int height);

}  // namespace torva::nexory::installer
