#pragma once
// What the first bytes of a picture file tell before anything is decoded:
// its format, its size and its EXIF orientation.
#include <cstddef>
#include <cstdint>

namespace torva::nexory::ui {

enum HeaderFormat : int { unknownFormat = 0, pngFormat = 1, jpegFormat = 2, otherPictureFormat = 3 };

struct HeaderFacts {
    int format = unknownFormat;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int orientation = 1;  // 1 to 8, 1 when absent
};

// PNG and JPEG with their sizes; HEIF/AVIF, WebP, GIF, TIFF and BMP as
// another picture format; anything else not recognised.
HeaderFacts pictureSize(const std::uint8_t* bytes, std::size_t count);

}  // namespace torva::nexory::ui
