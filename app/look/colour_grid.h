#pragma once
// A coarse grid of RGB colours enlarged bilinearly row by row, and the glow
// grid behind a generated product visual.
#include <array>
#include <vector>

#include "app/look/dominant_hue.h"

namespace torva::nexory::ui {

class ColourGrid {
public:
    // cell pixels per node; columns and rows at least 2; colours row-major RGB.
    ColourGrid(int cell, int columns, int rows, std::vector<float> colours);

    int cell() const { return cellSize; }
    int columns() const { return columnCount; }
    int rows() const { return rowCount; }
    // A seam only tests use: one node of the grid.
    std::array<float, 3> node(int column, int row) const;

    // Fills out (3 × width floats) with output row y of the enlarged grid.
    void row(int y, int width, float* out);

private:
    int cellSize;
    int columnCount;
    int rowCount;
    std::vector<float> colours;
    int cachedWidth = -1;
    std::vector<int> index;
    std::vector<float> fraction;
    std::vector<float> buffer;
};

struct VisualGlow {
    float centreX, reachX, centreY, reachY;
    Tint tint;
};

// The RGB (0..1) of the glow at an intensity, in the picture's tint.
std::array<float, 3> visualColour(float intensity, Tint tint);

// The sample grid of a visual of width × height with one node per step pixels.
ColourGrid visualSamples(int width, int height, int step, const VisualGlow& glow);

// 256 × 256 normalised grain (mean 0, deviation 1), made once.
const std::vector<float>& visualGrain();

}  // namespace torva::nexory::ui
