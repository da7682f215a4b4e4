#pragma once
// An opaque picture of few colours (a backdrop: one window colour under a
// dozen glow levels and sixteen grain levels) kept at one byte a pixel and
// its colours in a table, a third of the memory of the picture itself. It
// draws the very pixels the picture would, only those the clip reaches:
// straight into a software renderer's image, else a band of rows at a time.
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

class PalettePicture {
public:
    // The picture's form, or nothing when it is not an opaque (RGB)
    // picture of at most 256 colours. Any thread.
    static std::unique_ptr<PalettePicture> of(const juce::Image& picture);

    int width() const { return width_; }
    int height() const { return height_; }
    int colourCount() const { return static_cast<int>(colours_.size() / 3); }
    // Test seam: the bytes it holds (the indices, the colours and the band
    // drawn through).
    std::size_t bytesHeld() const;

    // As g.drawImageTransformed(picture, scale(1 / scale)) at low resampling
    // quality, the picture's pixels at the context's device pixels: only
    // the pixels the clip reaches. Message thread (the band, for a context
    // that takes no pixels straight, is reused).
    void draw(juce::Graphics& g, float scale);

    // Test seam: the picture again, whole (tests compare it).
    juce::Image picture() const;
    // Test seams: the rows every paint drawn so far wrote, and their pixels.
    static long rowsDrawn();
    static long long pixelsDrawn();

private:
    PalettePicture() = default;
    // Rows [top, top + count), columns [left, right), written into the
    // picture's bitmap data at the same columns.
    void writeRows(const juce::Image::BitmapData& into, int top, int count, int intoRow, int left, int right) const;
    // The pixels the clip reaches written into the context's own image,
    // when it is a software renderer's that takes them unscaled; false when
    // it is not, and nothing drawn.
    bool drawStraight(juce::Graphics& g, float scale) const;

    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> indices_;  // width × height
    std::vector<std::uint8_t> colours_;  // the pixel bytes of each index, as the picture holds them
    juce::Image band_;
};

}  // namespace torva::nexory::ui
