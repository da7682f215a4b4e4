/*
 * Turns a picture file, raw bytes or an image in memory into an upload of at most 2097152 bytes
 * plus a thumbnail. A file is read and handed on as bytes; the bytes pass header, end marker and
 * size checks before they are decoded, turned upright and encoded. An image already held enters at
 * the encoding step. Failures come back as a problem code with a null picture, and no state is
 * kept between calls.
 */
#include "app/support/support_pictures.h"

#include <cmath>
#include <cstring>

#include "app/core/picture_decoder.h"
#include "app/look/software_image.h"
#include "app/support/picture_header.h"
#include "app/support/support_token.h"
#include "common/tvrc/tvrc_wipe.h"
#include "platform/files/files.h"

namespace torva::nexory::ui {
namespace {

using supportimage::Made;

constexpr std::size_t endMarkerWindow = 64;
constexpr float jpegQualities[] = {0.88f, 0.80f, 0.70f};

Made problem(int code) {
    Made made;
    made.problem = code;
    return made;
}

// The chunk name or marker that ends a whole file, within its last 64 bytes.
bool endsWhole(const std::string& bytes, int format) {
    // Some bytes may follow the marker: "IEND" is still found with up to 60 bytes after it, four
    // of them its checksum. A file cut short lacks the marker and is refused before decoding.
    const std::size_t window = std::min(bytes.size(), endMarkerWindow);
    const std::string_view tail(bytes.data() + bytes.size() - window, window);
    if (format == pngFormat) return bytes.size() >= 4 && tail.find("IEND") != std::string_view::npos;
    return bytes.size() >= 2 && tail.find("\xFF\xD9") != std::string_view::npos;
}

juce::Image resampled(const juce::Image& image, int width, int height, juce::Graphics::ResamplingQuality quality) {
    const auto format = image.getFormat() == juce::Image::SingleChannel ? juce::Image::ARGB : image.getFormat();
    // Cleared at the start because drawImage blends, so transparent pixels would otherwise mix
    // with whatever the memory held.
    juce::Image out(format, std::max(1, width), std::max(1, height), true, juce::SoftwareImageType());
    juce::Graphics g(out);
    g.setImageResamplingQuality(quality);
    g.drawImage(image, 0, 0, out.getWidth(), out.getHeight(), 0, 0, image.getWidth(), image.getHeight());
    return out;
}

}  // namespace

// Walks the output and fetches each pixel from its place in the source. With a 400 by 300 image
// and orientation 6 the output is 300 by 400, and its top left pixel comes from (0, 299), the
// source's bottom left.
juce::Image orientPicture(const juce::Image& image, int orientation) {
    if (orientation < 2 || orientation > 8 || !image.isValid()) return image;
    const int w = image.getWidth(), h = image.getHeight();
    const bool swapped = orientation >= 5;
    // Left uncleared because the loops write each pixel. Whole pixels are copied with the source's
    // stride, so both images must have the same pixel layout.
    juce::Image out(image.getFormat(), swapped ? h : w, swapped ? w : h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData from(image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to(out, juce::Image::BitmapData::writeOnly);
    const auto stride = static_cast<std::size_t>(from.pixelStride);
    for (int y = 0; y < out.getHeight(); ++y) {
        for (int x = 0; x < out.getWidth(); ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;                    // mirrored left-right
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;    // turned half round
            case 4: sy = h - 1 - y; break;                    // mirrored top-bottom
            case 5: sx = y, sy = x; break;                    // transposed
            case 6: sx = y, sy = h - 1 - x; break;            // a quarter clockwise
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;    // transversed
            default: sx = w - 1 - y, sy = x; break;           // a quarter counter-clockwise
            }
            std::memcpy(to.getPixelPointer(x, y), from.getPixelPointer(sx, sy), stride);
        }
    }
    return out;
}

// Halving first keeps detail that one large reduction could skip. For target 2560, 6000 by 4000
// becomes 3000 by 2000 and then 2560 by 1707. A picture already within the target is not enlarged.
juce::Image downscalePicture(juce::Image image, int target) {
    if (!image.isValid() || target < 1) return image;
    const auto longer = [&image] { return std::max(image.getWidth(), image.getHeight()); };
    while (longer() > 2 * target)
        image = resampled(image, std::max(1, image.getWidth() / 2), std::max(1, image.getHeight() / 2),
                          juce::Graphics::mediumResamplingQuality);
    if (longer() > target) {
        const double scale = static_cast<double>(target) / longer();
        image = resampled(image, std::max(1, static_cast<int>(std::lround(image.getWidth() * scale))),
                          std::max(1, static_cast<int>(std::lround(image.getHeight() * scale))),
                          juce::Graphics::highResamplingQuality);
    }
    return image;
}

supportimage::Made supportPictureEncode(const juce::Image& image, bool isPng) {
    if (!image.isValid() || image.getWidth() > supportimage::largestSide || image.getHeight() > supportimage::largestSide)
        return problem(supportimage::unreadable);
    juce::Image img = downscalePicture(softwareCopy(image), supportimage::preparedSide);
    std::string bytes = isPng ? encodePicture(img, true, 1.0f) : std::string();
    bool png = isPng;
    // Each round first judges the bytes of the round before. A JPEG starts with empty bytes and so
    // goes straight to encoding. A failed encoding also leaves the bytes empty and moves on to the
    // next try.
    for (int attempt = 0;; ++attempt) {
        if (!bytes.empty() && bytes.size() <= supportimage::largestPrepared) {
            Made made;
            made.made = std::make_shared<supportsend::Picture>(supportsend::Picture{std::move(bytes), png});
            made.thumbnail = downscalePicture(softwareCopy(img), supportimage::thumbnailSide);
            return made;
        }
        // Comes after the size check, so the result of the last try still counts. Of the eight
        // JPEG tries three keep the prepared size and five shrink it: 2560 goes to 1920, 1440,
        // 1080, 810 and 608.
        if (attempt == supportimage::jpegAttempts) break;
        if (attempt >= 3) {
            // A picture this small cannot shrink any further.
            if (img.getWidth() < supportimage::smallestSide || img.getHeight() < supportimage::smallestSide) break;
            const int longer = std::max(img.getWidth(), img.getHeight());
            img = downscalePicture(img, static_cast<int>(std::lround(longer * 0.75)));
        }
        supportsend::wipe(bytes);
        bytes = encodePicture(img, false, jpegQualities[std::min(attempt, 2)]);
        png = false;
    }
    supportsend::wipe(bytes);
    return problem(supportimage::tooLarge);
}

supportimage::Made supportPictureLoadBytes(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const HeaderFacts facts = pictureSize(data, bytes.size());
    if ((facts.format == pngFormat || facts.format == jpegFormat) && !endsWhole(bytes, facts.format))
        return problem(supportimage::unreadable);
    if (facts.format == otherPictureFormat) return problem(supportimage::notPicture);
    if (facts.format == unknownFormat) return problem(supportimage::unreadable);
    if (facts.width <= 0 || facts.height <= 0) return problem(supportimage::unreadable);
    // Taken from the header so that an oversized picture is not decoded at all. The side tests
    // come first and keep the product within 400000000, which fits 32 bits; 8000 by 6000 passes,
    // 8000 by 7000 does not.
    if (facts.width > supportimage::largestSide || facts.height > supportimage::largestSide ||
        facts.width * facts.height > supportimage::largestArea)
        return problem(supportimage::tooLarge);
    const juce::Image decoded = decodePicture(bytes.data(), bytes.size());
    // The header's sides are those before turning, so this comparison has to come before
    // orientPicture.
    if (!decoded.isValid() || decoded.getWidth() != facts.width || decoded.getHeight() != facts.height)
        return problem(supportimage::unreadable);
    return supportPictureEncode(orientPicture(softwareCopy(decoded), facts.orientation), facts.format == pngFormat);
}

supportimage::Made supportPictureLoad(const std::string& file) {
    if (file.empty() || !platform::fileExists(file)) return problem(supportimage::unreadable);
    const auto info = platform::fileInfo(file);
    if (!info) return problem(supportimage::unreadable);
    if (info->size > static_cast<std::uint64_t>(supportimage::largestFile)) return problem(supportimage::tooLarge);
    // The file can change after its size was asked for, so the read gets the limit too.
    auto read = platform::readFile(file, static_cast<std::uint64_t>(supportimage::largestFile));
    if (!read || read->empty()) return problem(supportimage::unreadable);
    std::string bytes(read->begin(), read->end());
    tvrc::wipeBytes(*read);
    Made made = supportPictureLoadBytes(bytes);
    supportsend::wipe(bytes);
    return made;
}

}  // namespace torva::nexory::ui
