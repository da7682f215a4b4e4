#include "app/look/row_bands.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace torva::nexory::ui {
namespace {

std::atomic<int> handedOff{0};  // a seam tests read

// The pixels of a software picture as another record: drawing through it
// writes the picture's rows, and tells only its own listeners.
class RowsView final : public juce::ImagePixelData {
public:
    RowsView(const juce::Image& whole, const juce::Image::BitmapData& bits)
        : ImagePixelData(whole.getFormat(), whole.getWidth(), whole.getHeight()),
          whole(whole),
          pixels(bits.data),
          lineStride(bits.lineStride),
          pixelStride(bits.pixelStride) {}

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
    }
    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override {
        const auto offset = static_cast<std::size_t>(x) * static_cast<std::size_t>(pixelStride) +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(lineStride);
        bitmap.data = pixels + offset;
        bitmap.size = static_cast<std::size_t>(height) * static_cast<std::size_t>(lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
        if (mode != juce::Image::BitmapData::readOnly) sendDataChangeMessage();
    }
    juce::ImagePixelData::Ptr clone() override { return whole.createCopy().getPixelData(); }
    std::unique_ptr<juce::ImageType> createType() const override { return whole.getPixelData()->createType(); }

private:
    const juce::Image whole;  // keeps the pixels
    juce::uint8* const pixels;
    const int lineStride, pixelStride;
};

}  // namespace

bool drawInRowBands(int rows, int bands, const std::function<void(int top, int bottom)>& draw, int rowsAtLeast) {
    if (rows <= 0) return true;
    const int count = std::clamp(rows / std::max(rowsAtLeast, 1), 1, std::max(bands, 1));
    const auto band = [rows, count](int i) { return rows * i / count; };
    // Nothing a band throws may leave its thread, nor leave the caller
    // before every thread is joined: either ends the program.
    std::atomic<bool> failed{false};
    const auto drawBand = [&draw, &failed](int top, int bottom) noexcept {
        try {
            draw(top, bottom);
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> others;
    std::vector<int> leftToCaller;
    try {
        others.reserve(static_cast<std::size_t>(count - 1));
        leftToCaller.reserve(static_cast<std::size_t>(count - 1));
    } catch (...) {
        // No room for even the lists: every band here, one after another.
        for (int i = 0; i < count; ++i) drawBand(band(i), band(i + 1));
        return !failed.load();
    }
    for (int i = 1; i < count; ++i) {
        try {
            others.emplace_back(drawBand, band(i), band(i + 1));
            handedOff.fetch_add(1, std::memory_order_relaxed);
        } catch (...) {
            leftToCaller.push_back(i);  // reserved: cannot throw
        }
    }
    drawBand(band(0), band(1));
    for (const int i : leftToCaller) drawBand(band(i), band(i + 1));
    for (auto& thread : others) thread.join();
    return !failed.load();
}

juce::Image bandView(const juce::Image& picture) {
    if (!picture.isValid()) return picture;
    // A read-only look at a software picture is its own pixels, and tells no
    // listener.
    const juce::Image::BitmapData bits(picture, juce::Image::BitmapData::readOnly);
    if (bits.dataReleaser != nullptr) return picture;
    return juce::Image(juce::ImagePixelData::Ptr(new RowsView(picture, bits)));
}

int rowBandsHandedOff() { return handedOff.load(std::memory_order_relaxed); }

}  // namespace torva::nexory::ui
