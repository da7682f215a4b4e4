/*
 * Checks the input, finds format and frame size in the header, and only then hands the bytes to
 * the matching codec. Calls made on JUCE's message thread are counted in an atomic that any thread
 * may read.
 */
#include "app/core/picture_decoder.h"

#include <atomic>
#include <cstdint>

#include <juce_events/juce_events.h>

#include "app/core/picture_codecs.h"
#include "app/core/picture_size.h"

namespace torva::nexory {
namespace {

std::atomic<long> messageThreadDecodes{0};

}  // namespace

long picturesDecodedOnMessageThread() { return messageThreadDecodes.load(std::memory_order_relaxed); }

juce::Image decodePicture(const void* bytes, std::size_t count) {
    if (bytes == nullptr || count < 1 || count > 2147483647u) return {};
    // Asking without creating keeps a decode from bringing a message manager into being. The count
    // rises before the header is read, so refused pictures count too.
    if (const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->isThisTheMessageThread())
        messageThreadDecodes.fetch_add(1, std::memory_order_relaxed);
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    const auto size = readPictureSize(data, count);
    if (!size || !pictureSizeAllowed(size->width, size->height)) return {};
    // An exception from a codec becomes the same null image as a broken file.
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
