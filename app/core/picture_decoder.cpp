#include "app/core/picture_decoder.h"

#include <cstdint>

#include "app/core/picture_codecs.h"
#include "app/core/picture_size.h"

namespace torva::nexory {

juce::Image decodePicture(const void* bytes, std::size_t count) {
    if (bytes == nullptr || count < 1 || count > 2147483647u) return {};
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    const auto size = readPictureSize(data, count);
    if (!size || !pictureSizeAllowed(size->width, size->height)) return {};
    try {
        switch (size->format) {
            case PictureFormat::png: return picturecodecs::decodePng(data, count);
            case PictureFormat::jpeg: return picturecodecs::decodeJpeg(data, count);
            case PictureFormat::gif: return picturecodecs::decodeGif(data, count);
        }
    } catch (...) {
        // out of memory on a large frame
    }
    return {};
}

}  // namespace torva::nexory
