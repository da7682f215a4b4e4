#pragma once
// An opaque picture of few colours (a backdrop: one window colour under a
// dozen glow levels and sixteen grain levels) kept at one byte a pixel and
// its colours in a table, a third of the memory of the picture itself; or,
// when it is made of a smooth layer of few levels under a tile repeated from
// its top left (the backdrop's glow and grain), as runs of one level a row
// and the tile once, a small part of that. It draws the very pixels the
// picture would, only those the clip reaches: straight into a software
// renderer's image, else a band of rows at a time.
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

namespace palette {
class Numbering;
}

class PalettePicture {
public:
    // The picture's form, or nothing when it is not an opaque (RGB)
    // picture of at most 256 colours. Any thread.
    static std::unique_ptr<PalettePicture> of(const juce::Image& picture);
    // The layered form of `picture`, given what it was drawn from: `smooth`,
    // the picture without the tile (its size, few levels), and `tile`, what
    // the tile puts on each pixel of one period of it. Nothing when a pixel's
    // colour is not the one every other pixel of its level and place in the
    // tile has, or when those pairs are more than 256. Any thread.
    static std::unique_ptr<PalettePicture> ofLayers(const juce::Image& picture, const juce::Image& smooth,
                                                    const juce::Image& tile);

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

    // The pixel's colour's index among those numbered so far, its bytes
    // kept when it is a new one; -1 past 256.
    int number(palette::Numbering& colours, const std::uint8_t* pixel);
    // The colour indices of a row's columns [from, from + count): the kept
    // ones, or those of the layered form written into `scratch`.
    const std::uint8_t* rowIndices(int row, int from, int count, std::uint8_t* scratch) const;
    // The layered form's inner row `row`, columns [from, from + count): each
    // run of one level handed as (offset from `from`, length, the level's
    // first pair, the tile's row, the tile column at the run's start); the
    // outer columns are not the runs' (rowIndices has them).
    template <typename Run>
    void eachRun(int row, int from, int count, Run&& run) const;

    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> indices_;  // width × height; empty in the layered form
    // The layered form: each row's runs of one level (rowRuns_ holds where
    // each row's start, height + 1 of them), as the column the run ends
    // before and the level's first pair; the tile's place classes; each
    // pair of level and class as its colour's index; and the outer pixels'
    // indices (the top row, the bottom row, then each row's first and last).
    std::vector<std::uint32_t> rowRuns_;
    std::vector<std::uint16_t> runEnds_, runPairs_;
    std::vector<std::uint8_t> tile_;
    int tileWidth_ = 0, tileHeight_ = 0, tileClasses_ = 0;
    std::vector<std::uint16_t> pairs_;
    std::vector<std::uint8_t> edges_;
    std::vector<std::uint8_t> colours_;  // the pixel bytes of each index, as the picture holds them
    juce::Image band_;
};

}  // namespace torva::nexory::ui
