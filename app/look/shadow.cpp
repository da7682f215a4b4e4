/*
 * Each layer gathers the mask into a coarse grid, blurs it there, and reads it back at full size
 * by bilinear interpolation, adding its share to one output. The grid covers the mask's bounding
 * box plus a border, so the cost follows the shape's size rather than the picture's. The sum of
 * the layers is capped once, at the end.
 */
#include "app/look/shadow.h"

#include <algorithm>
#include <cmath>

#include "app/look/blur.h"

namespace torva::nexory::ui {

// At scale 1 the layers' radii 2.5, 14 and 46 give steps 1, 4 and 4. The lower limit also keeps
// shadowMask from dividing by zero.
int shadowStep(float r) {
    const int o = static_cast<int>(r / 3.0f);
    return std::clamp(o, 1, 4);
}

std::vector<float> shadowMask(const std::vector<float>& mask, int width, int height, float scale) {
    std::vector<float> out(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0.0f);
    // A mask shorter than width × height gives zeros rather than a read past its end.
    if (out.empty() || mask.size() < out.size())
        return out;
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mask[static_cast<std::size_t>(y) * width + x] > 0.0f) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (bottom < 0)
        return out;

    for (const ShadowLayer& layer : shadowLayers) {
        const float r = layer.radius * scale;
        const float dy = layer.offset * scale;
        const int o = shadowStep(r);
        // The border is three standard deviations, past which a Gaussian is all but zero, plus two
        // cells. For radius 14: margin 42, step 4, u = 50.
        const int margin = static_cast<int>(std::ceil(r * 3.0f));
        const int u = margin + 2 * o;
        const int columns = (2 * u + right - left) / o + 2;
        const int rows = (2 * u + bottom - top) / o + 2;
        std::vector<float> grid(static_cast<std::size_t>(columns) * rows, 0.0f);
        // Each cell becomes the mean of its o × o pixels: sixteen pixels of 1.0 at step 4 add up
        // to 1.0.
        const float cellShare = 1.0f / static_cast<float>(o * o);
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const float m = mask[static_cast<std::size_t>(y) * width + x];
                if (m > 0.0f)
                    grid[static_cast<std::size_t>((y - top + u) / o) * columns + (x - left + u) / o] += m * cellShare;
            }
        gaussianBlur(grid, columns, rows, r / static_cast<float>(o));

        const auto cell = [&](int gx, int gy) -> float {
            if (gx < 0 || gy < 0 || gx >= columns || gy >= rows)
                return 0.0f;
            return grid[static_cast<std::size_t>(gy) * columns + gx];
        };
        const int originX = left - u;
        const int originY = top - u;
        // The downward offset enters only here and in gy, so the grid itself is not shifted and
        // fractions of a pixel are kept.
        const int y0 = std::max(0, originY + static_cast<int>(std::floor(dy)));
        const int y1 = std::min(height, originY + static_cast<int>(std::ceil(dy)) + o * rows);
        const int x0 = std::max(0, originX);
        const int x1 = std::min(width, originX + o * columns);
        for (int y = y0; y < y1; ++y) {
            // From pixel centre to cell-centre coordinates. At step 4 with dy 0, the first row
            // gives 0.125 - 0.5 = -0.375, so iy is -1 and fy 0.625; cell() reads 0 outside the
            // grid.
            const float gy = (static_cast<float>(y - originY) + 0.5f - dy) / static_cast<float>(o) - 0.5f;
            const int iy = static_cast<int>(std::floor(gy));
            const float fy = gy - static_cast<float>(iy);
            for (int x = x0; x < x1; ++x) {
                const float gx = (static_cast<float>(x - originX) + 0.5f) / static_cast<float>(o) - 0.5f;
                const int ix = static_cast<int>(std::floor(gx));
                const float fx = gx - static_cast<float>(ix);
                const float top2 = cell(ix, iy) + (cell(ix + 1, iy) - cell(ix, iy)) * fx;
                const float low2 = cell(ix, iy + 1) + (cell(ix + 1, iy + 1) - cell(ix, iy + 1)) * fx;
                out[static_cast<std::size_t>(y) * width + x] += layer.opacity * (top2 + (low2 - top2) * fy);
            }
        }
    }
    // The opacities add up to 1.5, so overlapping layers can pass 1 without this cap.
    for (float& v : out)
        v = std::min(v, 0.92f);
    return out;
}


}  // namespace torva::nexory::ui
