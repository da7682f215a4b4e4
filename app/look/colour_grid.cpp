/*
 * Computes a soft glow at a few nodes and enlarges it to full size one row at a time, so the
 * costly colour formula runs per node and not per pixel. visualSamples turns distance from the
 * glow's centre into an intensity, visualColour turns that into RGB, and ColourGrid::row blends
 * between nodes. Both sides place a node at the middle of its cell and must keep agreeing on that.
 * The grain is a separate tile, built on first use.
 */
#include "app/look/colour_grid.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace torva::nexory::ui {

// Two nodes per axis are the least row() can blend between, so smaller counts are raised. The
// resize then fits the colours to the counts: missing values become black, surplus ones are
// dropped.
ColourGrid::ColourGrid(int cell, int columns, int rows, std::vector<float> values)
    : cellSize(std::max(cell, 1)), columnCount(std::max(columns, 2)), rowCount(std::max(rows, 2)),
      colours(std::move(values)) {
    colours.resize(static_cast<std::size_t>(columnCount) * rowCount * 3, 0.0f);
}

std::array<float, 3> ColourGrid::node(int column, int r) const {
    const std::size_t at = (static_cast<std::size_t>(r) * columnCount + column) * 3;
    return {colours[at], colours[at + 1], colours[at + 2]};
}

void ColourGrid::row(int y, int width, float* out) {
    // The horizontal positions depend on the width alone, so they are worked out again only when
    // it changes. These tables and the buffer are members, so one grid cannot serve two threads at
    // once.
    if (width != cachedWidth) {
        cachedWidth = width;
        index.assign(static_cast<std::size_t>(std::max(width, 0)), 0);
        fraction.assign(static_cast<std::size_t>(std::max(width, 0)), 0.0f);
        for (int x = 0; x < width; ++x) {
            // Pixel centres are mapped to node positions. With 8-pixel cells, pixel 12 gives 12.5
            // / 8 - 0.5 = 1.0625, so node 1 with fraction 0.0625; pixel 0 gives -0.4375 and is
            // held at node 0.
            const float sx = std::clamp((x + 0.5f) / cellSize - 0.5f, 0.0f, static_cast<float>(columnCount - 1));
            // Stopping at the last but one node keeps i + 1 inside the grid; the last node itself
            // is reached with fraction 1.
            const int i = std::min(static_cast<int>(sx), columnCount - 2);
            index[static_cast<std::size_t>(x)] = i;
            fraction[static_cast<std::size_t>(x)] = sx - static_cast<float>(i);
        }
    }
    const float sy = std::clamp((y + 0.5f) / cellSize - 0.5f, 0.0f, static_cast<float>(rowCount - 1));
    const int e = std::min(static_cast<int>(sy), rowCount - 2);
    const float w = sy - static_cast<float>(e);
    buffer.resize(static_cast<std::size_t>(columnCount) * 3);
    // The two node rows around y are blended once into the buffer, leaving one blend per channel
    // for each pixel.
    for (int c = 0; c < columnCount; ++c)
        for (int k = 0; k < 3; ++k) {
            const float a = colours[(static_cast<std::size_t>(e) * columnCount + c) * 3 + k];
            const float b = colours[(static_cast<std::size_t>(e + 1) * columnCount + c) * 3 + k];
            buffer[static_cast<std::size_t>(c) * 3 + k] = a + (b - a) * w;
        }
    for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(index[static_cast<std::size_t>(x)]);
        const float f = fraction[static_cast<std::size_t>(x)];
        for (int k = 0; k < 3; ++k) {
            const float a = buffer[i * 3 + k];
            const float b = buffer[(i + 1) * 3 + k];
            out[static_cast<std::size_t>(x) * 3 + k] = a + (b - a) * f;
        }
    }
}

std::array<float, 3> visualColour(float intensity, Tint tint) {
    // Intensity may exceed 1 to brighten (1.2 gives a value of 0.544), but saturation and hue use
    // l, which stops at 1.
    const float f = std::clamp(intensity, 0.0f, 1.2f);
    const float l = std::min(f, 1.0f);
    const float value = 0.04f + (0.46f - 0.04f) * f;
    const float g = tint.saturation;
    // A tint without saturation stays grey at every intensity; otherwise saturation runs from 0.4
    // in the dark to the tint's own at full intensity.
    const float saturation = g > 0.0f ? 0.4f + (g - 0.4f) * std::pow(l, 0.6f) : 0.0f;
    // k is 1 at hue 0.14 and falls to 0 at 0.07 and 0.21. Near 0.14 the dark parts shift much
    // further: by -0.072 at intensity 0, against -0.01 where k is 0.
    const float k = std::max(0.0f, 1.0f - std::abs(tint.hue - 0.14f) / 0.07f);
    const float hue = tint.hue - 0.012f * k + (-0.01f - 0.05f * k) * (1.0f - l);

    const float floor6 = std::floor(6.0f * hue);
    // The shift can make the hue negative, and C++ remainders keep the sign, hence the second
    // modulo. Hue -0.03 gives floor -1 and sector 5.
    const int sector = ((static_cast<int>(floor6) % 6) + 6) % 6;
    const float frac = 6.0f * hue - floor6;
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - frac * saturation);
    const float u = value * (1.0f - (1.0f - frac) * saturation);
    switch (sector) {
    case 0: return {value, u, p};
    case 1: return {q, value, p};
    case 2: return {p, value, u};
    case 3: return {p, q, value};
    case 4: return {u, p, value};
    default: return {value, p, q};
    }
}

ColourGrid visualSamples(int width, int height, int step, const VisualGlow& glow) {
    const int s = std::max(step, 1);
    // Rounded up, plus one node, so the last pixels still have a neighbour to blend with: 100
    // pixels at step 8 give 14 columns, and a single pixel still gives 2.
    const int columns = (width + s - 1) / s + 1;
    const int rows = (height + s - 1) / s + 1;
    std::vector<float> colours(static_cast<std::size_t>(columns) * rows * 3);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            // Node 0 at step 8 lies at pixel position 3.5, the middle of its cell. The reaches are
            // divisors and must not be zero.
            const float dy = ((i + 0.5f) * s - 0.5f - glow.centreY) / glow.reachY;
            const float dx = ((j + 0.5f) * s - 0.5f - glow.centreX) / glow.reachX;
            const float q = dx * dx + dy * dy;
            // The two parts add up to 1 at the centre and to about 0.12 at q = 1, the edge of the
            // reach.
            const float intensity = 0.38f / std::pow(3.0f * q + 1.0f, 1.5f) + 0.62f * std::exp(-2.2f * q);
            const auto rgb = visualColour(intensity, glow.tint);
            std::copy(rgb.begin(), rgb.end(), colours.begin() + static_cast<std::ptrdiff_t>((i * columns + j) * 3));
        }
    return ColourGrid(s, columns, rows, std::move(colours));
}

const std::vector<float>& visualGrain() {
    static const std::vector<float> grain = [] {
        constexpr int n = 256;
        std::vector<float> cells(static_cast<std::size_t>(n) * n);
        // The fixed seed gives the same grain at every launch.
        juce::Random random(3);
        for (float& cell : cells) {
            const double u1 = random.nextDouble();
            const double u2 = random.nextDouble();
            // Box-Muller turns two uniform numbers into a normal one with mean 128 and deviation
            // 40; the lower bound on u1 avoids the logarithm of zero.
            const double value = std::sqrt(-2.0 * std::log(std::max(u1, 1e-12)))
                                 * std::cos(2.0 * juce::MathConstants<double>::pi * u2) * 40.0 + 128.0;
            cell = static_cast<float>(std::floor(std::clamp(value, 0.0, 255.0)));
        }
        const double w = std::exp(-2.469136);
        // Two side weights of about 0.072 and a centre of about 0.855 add up to 1, so the blur
        // keeps the mean.
        const float side = static_cast<float>(w / (1.0 + 2.0 * w));
        const float centre = static_cast<float>(1.0 / (1.0 + 2.0 * w));
        std::vector<float> copy(cells.size());
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass reads from a copy, since the cells are overwritten as it goes; the
            // vertical pass starts from the horizontal result.
            copy = cells;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const auto at = [&](int xx, int yy) {
                        // Neighbours wrap round (-1 becomes 255), so the tile repeats without a
                        // seam.
                        return copy[static_cast<std::size_t>((yy + n) % n) * n + static_cast<std::size_t>((xx + n) % n)];
                    };
                    const float a = pass == 0 ? at(x - 1, y) : at(x, y - 1);
                    const float b = pass == 0 ? at(x + 1, y) : at(x, y + 1);
                    cells[static_cast<std::size_t>(y) * n + x] = (a + b) * side + at(x, y) * centre;
                }
        }
        double mean = 0.0;
        for (float c : cells)
            mean += c;
        mean /= static_cast<double>(cells.size());
        double variance = 0.0;
        for (float c : cells)
            variance += (c - mean) * (c - mean);
        // The lower bound keeps the division below defined even for a flat tile.
        variance = std::max(variance / static_cast<double>(cells.size()), 1e-9);
        const double deviation = std::sqrt(variance);
        for (float& c : cells)
            c = static_cast<float>((c - mean) / deviation);
        return cells;
    }();
    return grain;
}

}  // namespace torva::nexory::ui
