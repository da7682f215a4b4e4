/*
 * Recognises PNG, JPEG or GIF by the leading bytes and walks just far enough to find the frame's
 * width and height. Each reader checks the remaining length before it touches a field and gives
 * nothing when the structure does not fit. The sizes are returned as found, even 0 or huge ones;
 * pictureSizeAllowed is the separate step that judges them.
 */
#include "app/core/picture_size.h"
#include "platform/base/little_endian.h"

#include <cstring>

namespace torva::nexory {
namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    // Widening each byte first keeps the shift by 24 out of signed int.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t bigEndian16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

std::optional<PictureSize> pngSize(const std::uint8_t* b, std::size_t n) {
    // Signature, then the IHDR chunk: length 13, "IHDR", width, height.
    if (n < 24 || bigEndian32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0) return std::nullopt;
    // Width is at offset 16 and height at 20, hence the minimum of 24 bytes.
    return PictureSize{PictureFormat::png, bigEndian32(b + 16), bigEndian32(b + 20)};
}

bool isFrameMarker(std::uint8_t m) {
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

std::optional<PictureSize> jpegSize(const std::uint8_t* b, std::size_t n) {
    // Starts after the two-byte start marker that readPictureSize has already matched.
    std::size_t at = 2;
    while (at + 4 <= n) {
        if (b[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            // Moves one byte only, since the second FF may itself begin the marker.
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
        const std::uint32_t length = bigEndian16(b + at + 2);
        if (length < 2) return std::nullopt;
        if (isFrameMarker(marker)) {
            // length, precision, height, width
            if (length < 7 || at + 9 > n) return std::nullopt;
            // A JPEG frame stores height before width, so the later offset is the width.
            return PictureSize{PictureFormat::jpeg, bigEndian16(b + at + 7), bigEndian16(b + at + 5)};
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next marker at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<PictureSize> gifSize(const std::uint8_t* b, std::size_t n) {
    // The first frame is the first image descriptor, after the screen
    // descriptor, its colour table and any extensions.
    if (n < 13) return std::nullopt;
    std::size_t at = 13;
    // Skips the global colour table, three bytes per entry: flags 0x81 mean 4 entries, so the walk
    // starts at 25.
    if ((b[10] & 0x80) != 0) at += 3u * (2u << (b[10] & 7));
    while (at < n) {
        const std::uint8_t introducer = b[at];
        if (introducer == ',') {
            if (at + 9 >= n) return std::nullopt;
            // Left and top fill the four bytes after the comma, so width is at 5 and height at 7,
            // low byte first.
            return PictureSize{PictureFormat::gif, platform::readLe16(b + at + 5), platform::readLe16(b + at + 7)};
        }
        if (introducer != '!' || at + 2 > n) return std::nullopt;
        at += 2;  // introducer and label, then sub-blocks up to an empty one
        while (at < n && b[at] != 0) at += 1u + b[at];
        if (at >= n) return std::nullopt;
        // Steps over the empty block to the next introducer.
        ++at;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> readPictureSize(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr) return std::nullopt;
    static constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (count >= 8 && std::memcmp(bytes, pngSignature, 8) == 0) return pngSize(bytes, count);
    if (count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return jpegSize(bytes, count);
    if (count >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
        return gifSize(bytes, count);
    return std::nullopt;
}

bool pictureSizeAllowed(std::int64_t width, std::int64_t height) {
    // The sides are tested first, so the product is at most 400000000. A picture of 20000 by 2500
    // just passes, 20000 by 2501 does not.
    return width >= 1 && width <= maxPictureSide && height >= 1 && height <= maxPictureSide &&
           width * height <= maxPicturePixels;
}

}  // namespace torva::nexory
