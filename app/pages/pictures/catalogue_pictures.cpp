#include "app/pages/pictures/catalogue_pictures.h"

#include <algorithm>
#include <cstring>

#include "app/core/picture_decoder.h"
#include "app/core/picture_size.h"
#include "common/catalogue/catalogue_product.h"

namespace torva::nexory::ui {
juce::String catalogueMediaPath(const juce::var& object, const char* member) {
    return catalogue::mediaPathRule(object.getProperty(member, {}));
}

juce::Image decodePicture(const void* bytes, std::size_t count) {
    if (bytes == nullptr || count < 24) return {};
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    // The store serves covers as PNG or JPEG; the size comes from the header
    // so an oversized picture is refused before any pixel is made.
    const auto size = readPictureSize(data, count);
    if (!size || (size->format != PictureFormat::png && size->format != PictureFormat::jpeg)) return {};
    if (size->format == PictureFormat::png && std::memcmp(data + 12, "IHDR", 4) != 0) return {};
    const std::int64_t width = size->width;
    const std::int64_t height = size->height;
    if (width < 1 || width > cataloguePictureMaxSide || height < 1 || height > cataloguePictureMaxSide) return {};
    juce::Image picture = decodePictureChecked(bytes, count);
    if (!picture.isValid()) return {};
    const int longer = std::max(picture.getWidth(), picture.getHeight());
    if (longer > cataloguePictureKeptSide)
        picture = picture.rescaled(picture.getWidth() * cataloguePictureKeptSide / longer,
                                   picture.getHeight() * cataloguePictureKeptSide / longer,
                                   juce::Graphics::highResamplingQuality);
    return picture;
}

juce::Image decodePictureChecked(const void* bytes, std::size_t count) {
    if (bytes == nullptr || count < 1 || count > 2147483647u) return {};
    // The core's decoder, never the framework's readers: it reads the size
    // from the header before it makes a pixel and survives broken files.
    juce::Image picture = ::torva::nexory::decodePicture(bytes, count);
    if (!picture.isValid() || picture.getWidth() > 20000 || picture.getHeight() > 20000) return {};
    return picture;
}

std::uint32_t readBigEndian(const std::uint8_t* bytes, bool bigEndian, int length) {
    if (bytes == nullptr || length <= 0 || length > 4) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < length; ++i) value = (value << 8) | bytes[bigEndian ? i : length - 1 - i];
    return value;
}

std::uint64_t contentIdentity(const void* bytes, std::size_t count) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash == 0 ? 1 : hash;
}

}  // namespace torva::nexory::ui
