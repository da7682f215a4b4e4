#pragma once
// Turns encoded picture bytes (PNG, JPEG, GIF: the first frame) into a software image in
// JUCE's ARGB format, premultiplied, as the process-wide picture decoder.
// The frame size is checked on the header before anything is decoded.
#include <cstddef>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory {

// A null image on any failure: null pointer, count outside 1..2147483647,
// unknown or broken format, or a frame larger than the picture limits.
juce::Image decodePicture(const void* bytes, std::size_t count);

// Test seam: how many pictures were decoded on the message thread so far.
long picturesDecodedOnMessageThread();

}  // namespace torva::nexory
