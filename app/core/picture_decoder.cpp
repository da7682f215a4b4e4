#include "app/core/picture_decoder.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "app/core/picture_size.h"

namespace torva::nexory {
namespace {

std::unique_ptr<juce::ImageFileFormat> formatFor(PictureFormat format) {
    switch (format) {
        case PictureFormat::png: return std::make_unique<juce::PNGImageFormat>();
        case PictureFormat::jpeg: return std::make_unique<juce::JPEGImageFormat>();
        case PictureFormat::gif: return std::make_unique<juce::GIFImageFormat>();
    }
    return nullptr;
}

// Copies a decoded image row by row into a fresh software ARGB image;
// pixels without alpha become opaque, ARGB pixels stay premultiplied.
juce::Image toSoftwareArgb(const juce::Image& decoded) {
    const int width = decoded.getWidth(), height = decoded.getHeight();
    juce::Image out(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData source(decoded, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target(out, juce::Image::BitmapData::writeOnly);
    if (target.pixelStride != 4) return {};
    const auto format = decoded.getFormat();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = source.getLinePointer(y);
        auto* to = reinterpret_cast<juce::PixelARGB*>(target.getLinePointer(y));
        if (format == juce::Image::ARGB && source.pixelStride == 4) {
            std::memcpy(to, from, static_cast<std::size_t>(width) * 4);
        } else if (format == juce::Image::RGB) {
            for (int x = 0; x < width; ++x) {
                const auto* p = reinterpret_cast<const juce::PixelRGB*>(from + x * source.pixelStride);
                to[x].setARGB(255, p->getRed(), p->getGreen(), p->getBlue());
            }
        } else {
            return {};
        }
    }
    return out;
}

}  // namespace

juce::Image decodePicture(const void* bytes, std::size_t count) {
    if (bytes == nullptr || count < 1 || count > 2147483647u) return {};
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    const auto size = readPictureSize(data, count);
    if (!size || !pictureSizeAllowed(size->width, size->height)) return {};
    try {
        auto format = formatFor(size->format);
        juce::MemoryInputStream stream(bytes, count, false);
        const juce::Image decoded = format->decodeImage(stream);
        if (!decoded.isValid() || !pictureSizeAllowed(decoded.getWidth(), decoded.getHeight())) return {};
        return toSoftwareArgb(decoded);
    } catch (...) {
        return {};  // out of memory on a large frame
    }
}

}  // namespace torva::nexory
