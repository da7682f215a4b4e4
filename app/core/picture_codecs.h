#pragma once
// PNG, JPEG and GIF decoding straight into a software ARGB image
// (premultiplied). Pictures come from the network, and JUCE's loaders do not
// survive broken ones: built against the system libraries, a broken PNG
// makes them jump into a dead stack frame and a broken JPEG lets libjpeg run
// on after a fatal error; its GIF loader trusts indexes and sizes. PNG and
// JPEG go through libpng's and libjpeg's own error handling, GIF through a
// bounded decoder of the first frame.
#include <cstddef>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::picturecodecs {

// A null image on any failure or when the decoded size breaks the limits.
juce::Image decodePng(const std::uint8_t* bytes, std::size_t count);
juce::Image decodeJpeg(const std::uint8_t* bytes, std::size_t count);
juce::Image decodeGif(const std::uint8_t* bytes, std::size_t count);

}  // namespace torva::nexory::picturecodecs
