#pragma once
// Pictures attached to support messages: examined from their header,
// turned upright, made smaller when needed and encoded to fit the upload
// limits, on a job thread with software images only.
#include <cstdint>
#include <memory>
#include <string>

#include <juce_graphics/juce_graphics.h>

#include "app/support/request_body.h"

namespace torva::nexory::supportimage {

enum Problem : int { prepared = 0, tooLarge = 2, notPicture = 3, unreadable = 4 };

struct Made {
    int problem = prepared;
    std::shared_ptr<supportsend::Picture> made;  // null on a problem
    juce::Image thumbnail;                       // at most 160 pixels on its longer side
};

inline constexpr std::int64_t largestFile = 8388608;
inline constexpr std::int64_t largestSide = 20000;
inline constexpr std::int64_t largestArea = 50000000;
inline constexpr int preparedSide = 2560;
inline constexpr std::size_t largestPrepared = 2097152;
inline constexpr int thumbnailSide = 160;
inline constexpr int smallestSide = 64;
inline constexpr int jpegAttempts = 8;

}  // namespace torva::nexory::supportimage

namespace torva::nexory::ui {

// A picture file the user chose, named by its Windows path.
supportimage::Made supportPictureLoad(const std::string& file);
// The same from bytes already read.
supportimage::Made supportPictureLoadBytes(const std::string& bytes);
// An image the application holds; isPng says whether PNG is tried first.
supportimage::Made supportPictureEncode(const juce::Image& image, bool isPng);

// Upright as the EXIF orientation 1 to 8 says; anything else unchanged.
juce::Image orientPicture(const juce::Image& image, int orientation);
// Halved while above twice the target, then resampled to the target.
juce::Image downscalePicture(juce::Image image, int target);
// PNG, or JPEG at the quality (0 to 1) over white; empty when it failed.
std::string encodePicture(const juce::Image& image, bool png, float quality);

}  // namespace torva::nexory::ui
