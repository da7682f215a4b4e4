#pragma once
// The size of the first frame of an encoded picture, read from its header
// alone, so a picture too large to decode is refused before any pixel is
// made. Knows PNG, JPEG and GIF, the formats the application decodes.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace torva::nexory {

inline constexpr std::int64_t maxPictureSide = 20000;
inline constexpr std::int64_t maxPicturePixels = 50000000;

enum class PictureFormat { png, jpeg, gif };

struct PictureSize {
    PictureFormat format = PictureFormat::png;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Absent for an unknown format or a header cut short.
std::optional<PictureSize> readPictureSize(const std::uint8_t* bytes, std::size_t count);

// Each side 1 to 20000 pixels, at most 50000000 pixels in all.
bool pictureSizeAllowed(std::int64_t width, std::int64_t height);

}  // namespace torva::nexory
