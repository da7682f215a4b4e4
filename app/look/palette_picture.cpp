#include "app/look/palette_picture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/look/device_spans.h"

namespace torva::nexory::ui {
namespace {

constexpr int bytesPerPixel = 3;
// Rows drawn at a time: the band is a small picture kept for the paints,
// where the whole would be the memory this form saves.
constexpr int bandRows = 32;

std::atomic<long> drawnRows{0};
std::atomic<long long> drawnPixels{0};

}  // namespace

std::unique_ptr<PalettePicture> PalettePicture::of(const juce::Image& picture) {
    if (!picture.isValid() || picture.getFormat() != juce::Image::RGB) return nullptr;
    const juce::Image::BitmapData bits(picture, juce::Image::BitmapData::readOnly);
    if (bits.pixelStride != bytesPerPixel) return nullptr;
    std::unique_ptr<PalettePicture> made(new PalettePicture);
    made->width_ = bits.width;
    made->height_ = bits.height;
    made->indices_.resize(static_cast<std::size_t>(bits.width) * static_cast<std::size_t>(bits.height));
    made->colours_.reserve(256 * bytesPerPixel);
    // Colours found so far, by their three bytes: an open table four times
    // the largest palette keeps its probes short.
    constexpr std::uint32_t slots = 1024;
    std::array<std::uint32_t, slots> keys{};  // the colour's bytes + 1; 0 is a free slot
    std::array<std::uint8_t, slots> indexOf{};
    std::uint32_t lastKey = 0xffffffffu;
    std::uint8_t lastIndex = 0;
    for (int y = 0; y < bits.height; ++y) {
        const std::uint8_t* p = bits.getLinePointer(y);
        std::uint8_t* out = made->indices_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bits.width);
        for (int x = 0; x < bits.width; ++x, p += bytesPerPixel) {
            const std::uint32_t key = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                      static_cast<std::uint32_t>(p[2]) << 16;
            if (key != lastKey) {
                std::uint32_t slot = (key * 2654435761u) >> 22;
                while (keys[slot] != 0 && keys[slot] != key + 1) slot = (slot + 1) & (slots - 1);
                if (keys[slot] == 0) {
                    if (made->colours_.size() == 256 * bytesPerPixel) return nullptr;
                    keys[slot] = key + 1;
                    indexOf[slot] = static_cast<std::uint8_t>(made->colours_.size() / bytesPerPixel);
                    made->colours_.insert(made->colours_.end(), p, p + bytesPerPixel);
                }
                lastKey = key;
                lastIndex = indexOf[slot];
            }
            out[x] = lastIndex;
        }
    }
    made->colours_.shrink_to_fit();
    return made;
}

void PalettePicture::writeRows(const juce::Image::BitmapData& into, int top, int count, int intoRow, int left,
                               int right) const {
    // Each colour's three bytes and a spare, so that a pixel is one store of
    // four bytes whose last the next pixel overwrites (a repaint of the
    // whole window writes every pixel of it).
    jassert(into.pixelStride == bytesPerPixel);  // the band and the whole are RGB pictures of this class
    std::array<std::uint32_t, 256> wide{};
    for (std::size_t i = 0; i < colours_.size() / bytesPerPixel; ++i)
        std::memcpy(&wide[i], colours_.data() + i * bytesPerPixel, bytesPerPixel);
    for (int row = 0; row < count; ++row) {
        const std::uint8_t* index =
            indices_.data() + static_cast<std::size_t>(top + row) * static_cast<std::size_t>(width_);
        std::uint8_t* out = into.getLinePointer(intoRow + row) + static_cast<std::size_t>(left) * bytesPerPixel;
        int x = left;
        for (; x + 1 < right; ++x, out += bytesPerPixel) std::memcpy(out, &wide[index[x]], 4);
        if (x < right) std::memcpy(out, &wide[index[x]], bytesPerPixel);
    }
}

bool PalettePicture::drawStraight(juce::Graphics& g, float scale) const {
    // Each colour as the context's pixel: three bytes and a spare (a store
    // of four whose last the next pixel overwrites), or the opaque ARGB.
    std::array<juce::PixelRGB, 256> rgb{};
    std::array<std::uint32_t, 256> wide{};
    std::array<juce::PixelARGB, 256> argb{};
    const std::size_t count = colours_.size() / bytesPerPixel;
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&rgb[i], colours_.data() + i * bytesPerPixel, bytesPerPixel);
        std::memcpy(&wide[i], colours_.data() + i * bytesPerPixel, bytesPerPixel);
        argb[i].set(rgb[i]);
    }
    juce::Image::PixelFormat format = juce::Image::UnknownFormat;
    long rows = 0;
    long long pixels = 0;
    const bool drawn = forEachDeviceSpan(
        g, juce::AffineTransform::scale(1.0f / scale), width_, height_, format, [&](const DeviceSpan& span) {
            ++rows;
            pixels += span.count;
            // Locals: the stores through byte pointers would otherwise have
            // every field read again for each pixel.
            const std::uint8_t* const index =
                indices_.data() + static_cast<std::size_t>(span.row) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(span.column);
            const int n = span.count, stride = span.pixelStride;
            const auto level = static_cast<juce::uint32>(span.level);
            std::uint8_t* out = span.line;
            if (format == juce::Image::ARGB) {
                auto* const pixel = reinterpret_cast<juce::PixelARGB*>(out);
                const juce::PixelARGB* const table = argb.data();
                if (span.full)
                    for (int x = 0; x < n; ++x) pixel[x] = table[index[x]];
                else
                    for (int x = 0; x < n; ++x) pixel[x].blend(rgb[index[x]], level);
                return;
            }
            const std::uint32_t* const table = wide.data();
            if (span.full) {
                int x = 0;
                for (; x + 1 < n; ++x, out += stride) {
                    const std::uint32_t value = table[index[x]];
                    std::memcpy(out, &value, 4);
                }
                const std::uint32_t value = table[index[x]];
                std::memcpy(out, &value, bytesPerPixel);
                return;
            }
            for (int x = 0; x < n; ++x, out += stride)
                reinterpret_cast<juce::PixelRGB*>(out)->blend(rgb[index[x]], level);
        });
    if (!drawn) return false;
    drawnRows.fetch_add(rows, std::memory_order_relaxed);
    drawnPixels.fetch_add(pixels, std::memory_order_relaxed);
    return true;
}

void PalettePicture::draw(juce::Graphics& g, float scale) {
    const auto clip = g.getClipBounds();
    if (clip.isEmpty() || width_ == 0 || height_ == 0) return;
    // Straight into the context's pixels where it takes them: each written
    // once, not into the band and then copied.
    if (drawStraight(g, scale)) return;
    // The picture's rows and columns the clip reaches, one more each side
    // for the rounding of where the context puts them: a repaint of a
    // small area expands no more of the picture than it draws.
    const auto reach = [scale](int from, int to, int size) {
        return std::make_pair(std::clamp(static_cast<int>(std::floor(static_cast<float>(from) * scale)) - 1, 0, size),
                              std::clamp(static_cast<int>(std::ceil(static_cast<float>(to) * scale)) + 1, 0, size));
    };
    const auto [top, bottom] = reach(clip.getY(), clip.getBottom(), height_);
    const auto [left, right] = reach(clip.getX(), clip.getRight(), width_);
    if (left >= right) return;
    if (!band_.isValid()) band_ = juce::Image(juce::Image::RGB, width_, bandRows, false, juce::SoftwareImageType());
    juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    for (int y = top; y < bottom; y += bandRows) {
        const int count = std::min(bandRows, bottom - y);
        {
            const juce::Image::BitmapData into(band_, juce::Image::BitmapData::writeOnly);
            writeRows(into, y, count, 0, left, right);
            drawnRows.fetch_add(count, std::memory_order_relaxed);
            drawnPixels.fetch_add(static_cast<long long>(count) * (right - left), std::memory_order_relaxed);
        }
        // Only the pixels written: the band's others hold the bands before.
        const juce::Image rows = count == bandRows && left == 0 && right == width_
                                     ? band_
                                     : band_.getClippedImage({left, 0, right - left, count});
        g.drawImageTransformed(rows, juce::AffineTransform::translation(static_cast<float>(left), static_cast<float>(y))
                                         .scaled(1.0f / scale));
    }
}

long PalettePicture::rowsDrawn() { return drawnRows.load(std::memory_order_relaxed); }

long long PalettePicture::pixelsDrawn() { return drawnPixels.load(std::memory_order_relaxed); }

std::size_t PalettePicture::bytesHeld() const {
    std::size_t band = 0;
    if (band_.isValid()) {
        const juce::Image::BitmapData bits(band_, juce::Image::BitmapData::readOnly);
        band = static_cast<std::size_t>(bits.lineStride) * static_cast<std::size_t>(bits.height);
    }
    return indices_.size() + colours_.size() + band;
}

juce::Image PalettePicture::picture() const {
    juce::Image whole(juce::Image::RGB, std::max(1, width_), std::max(1, height_), false, juce::SoftwareImageType());
    const juce::Image::BitmapData into(whole, juce::Image::BitmapData::writeOnly);
    writeRows(into, 0, height_, 0, 0, width_);
    return whole;
}

}  // namespace torva::nexory::ui
