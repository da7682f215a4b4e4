#pragma once
// Checks and decoding of the pictures the store's catalogue names: which
// member texts are catalogue media paths, the size limits of catalogue
// pictures, and the bounded decoding every downloaded picture goes through.
#include <cstddef>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

inline constexpr std::int64_t cataloguePictureMaxSide = 2400;  // refused above, from the header
inline constexpr int cataloguePictureKeptSide = 1600;          // rescaled down to this

// The member's text (trimmed, at most 1100 characters, no control
// character) when it is the prefix followed by 40 or more base64url
// characters; else empty.
juce::String catalogueMediaPath(const juce::var& object, const char* member);

// A catalogue picture from downloaded or cached bytes: a PNG or JPEG whose header
// gives 1 to 2400 pixels a side, decoded through the checked decoder and
// held at most 1600 pixels on its longer side. Empty for anything else.
juce::Image decodePicture(const void* bytes, std::size_t count);

// Any picture the application's checked decoder takes (PNG, JPEG, GIF,
// sizes read from the header first), kept only when neither side exceeds
// 20000 pixels.
juce::Image decodePictureChecked(const void* bytes, std::size_t count);

// The unsigned number of the first `length` bytes (1 to 4), the first byte
// most significant when `bigEndian`, else the last; 0 for other lengths.
std::uint32_t readBigEndian(const std::uint8_t* bytes, bool bigEndian, int length);

// 64-bit FNV-1a of the bytes, 1 in place of 0: what tells two downloads of
// one picture apart.
std::uint64_t contentIdentity(const void* bytes, std::size_t count);

}  // namespace torva::nexory::ui
