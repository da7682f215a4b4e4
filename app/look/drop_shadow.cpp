#include "app/look/drop_shadow.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "app/look/row_bands.h"

namespace torva::nexory::ui {
namespace {

// One pass of the framework's three-tap blur along a row, with its rounding,
// from a copy of the row's values (`was`, as long); written so that the
// compiler can work many values at once.
[[gnu::optimize("tree-vectorize", "vect-cost-model=dynamic")]] void blurRow(std::uint8_t* __restrict row, int count,
                                                                            std::uint8_t* __restrict was) noexcept {
    std::copy(row, row + count, was);
    row[0] = static_cast<std::uint8_t>((was[0] + was[1] + 1) / 3);
    for (int x = 1; x < count - 1; ++x)
        row[x] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(was[x - 1]) + was[x] + was[x + 1] + 1) / 3);
    row[count - 1] = static_cast<std::uint8_t>((was[count - 2] + was[count - 1] + 1) / 3);
}

// The same pass down the columns [from, to), all of them a row at a time:
// each column gets the values a pass down it alone would give.
[[gnu::optimize("tree-vectorize", "vect-cost-model=dynamic")]] void blurColumns(std::uint8_t* data, int height,
                                                                                int stride, int from, int to,
                                                                                int passes) {
    const auto width = static_cast<std::size_t>(to - from);
    std::vector<std::uint8_t> above(width), here(width);
    for (int pass = 0; pass < passes; ++pass) {
        std::uint8_t* __restrict up = above.data();
        std::uint8_t* __restrict was = here.data();
        for (int y = 0; y < height; ++y) {
            std::uint8_t* __restrict row = data + y * stride + from;
            const std::uint8_t* __restrict below = y + 1 < height ? row + stride : nullptr;
            std::copy(row, row + width, was);
            if (y == 0) {
                for (std::size_t x = 0; x < width; ++x)
                    row[x] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(was[x]) + below[x] + 1) / 3);
            } else if (below == nullptr) {
                for (std::size_t x = 0; x < width; ++x)
                    row[x] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(up[x]) + was[x] + 1) / 3);
            } else {
                for (std::size_t x = 0; x < width; ++x)
                    row[x] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(up[x]) + was[x] + below[x] + 1) / 3);
            }
            std::swap(up, was);
        }
    }
}

// body(from, to) over slices of [0, count), side by side (row_bands.h:
// every slice ended, and whether all were done, whatever one threw).
bool sideBySide(int count, const std::function<void(int, int)>& body) {
    const int slices = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    return drawInRowBands(count, slices, body, 1);
}

bool blurAlpha(juce::Image& image, int radius) {
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readWrite);
    std::uint8_t* data = bits.data;
    const int width = bits.width, height = bits.height, stride = bits.lineStride, passes = 2 * radius;
    return sideBySide(height,
                      [=](int from, int to) {
                          std::vector<std::uint8_t> was(static_cast<std::size_t>(width));
                          for (int y = from; y < to; ++y)
                              for (int pass = 0; pass < passes; ++pass) blurRow(data + stride * y, width, was.data());
                      }) &&
           sideBySide(width, [=](int from, int to) { blurColumns(data, height, stride, from, to, passes); });
}

}  // namespace

void drawDropShadowForPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                           juce::Point<int> offset) {
    const auto area = (path.getBounds().getSmallestIntegerContainer() + offset)
                          .expanded(radius + 1)
                          .getIntersection(g.getClipBounds().expanded(radius + 1));
    if (area.getWidth() <= 2 || area.getHeight() <= 2) return;
    juce::Image rendered(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g2(rendered);
        g2.setColour(juce::Colours::white);
        g2.fillPath(path, juce::AffineTransform::translation(static_cast<float>(offset.x - area.getX()),
                                                              static_cast<float>(offset.y - area.getY())));
    }
    // A shadow that could not be blurred whole is left out.
    if (!blurAlpha(rendered, radius)) return;
    g.setColour(colour);
    g.drawImageAt(rendered, area.getX(), area.getY(), true);
}

}  // namespace torva::nexory::ui
