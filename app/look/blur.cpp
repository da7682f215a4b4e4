/*
 * Blurs a plane in place with three box blurs, each a pass over the rows followed by one over the
 * columns. blurBoxes picks the widths from the sigma, and boxLine handles one row or column with a
 * running sum. The scratch line is shared by the passes to avoid an allocation for each.
 */
#include "app/look/blur.h"

#include <cmath>

namespace torva::nexory::ui {
namespace {

// One running-sum pass over `count` samples spaced by `stride`.
void boxLine(float* data, int count, int stride, int r, std::vector<float>& line) {
    // Copied first, because results overwrite data while the sum still needs the original samples
    // when they leave the window.
    line.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        line[static_cast<std::size_t>(i)] = data[static_cast<std::ptrdiff_t>(i) * stride];
    // The divisor stays the full width near the ends too, which is what makes the samples outside
    // count as 0.
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    double sum = 0.0;
    for (int i = 0; i <= r && i < count; ++i)
        sum += line[static_cast<std::size_t>(i)];
    for (int p = 0; p < count; ++p) {
        data[static_cast<std::ptrdiff_t>(p) * stride] = static_cast<float>(sum) * scale;
        const int in = p + r + 1;
        const int out = p - r;
        if (in < count)
            sum += line[static_cast<std::size_t>(in)];
        if (out >= 0)
            sum -= line[static_cast<std::size_t>(out)];
    }
}

}  // namespace

std::array<int, 3> blurBoxes(float sigma) {
    const double s2 = static_cast<double>(sigma) * sigma;
    const double ideal = std::sqrt(12.0 * s2 / 3.0 + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const int m = static_cast<int>(std::lround((12.0 * s2 - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0)));
    std::array<int, 3> boxes{};
    for (int i = 0; i < 3; ++i)
        boxes[static_cast<std::size_t>(i)] = i < m ? wl : wu;
    return boxes;
}

void gaussianBlur(std::vector<float>& plane, int width, int height, float sigma) {
    if (sigma < 0.5f || plane.empty() || width <= 0 || height <= 0)
        return;
    std::vector<float> line;
    for (const int size : blurBoxes(sigma)) {
        const int r = (size - 1) / 2;
        if (r <= 0)
            continue;
        for (int y = 0; y < height; ++y)
            boxLine(plane.data() + static_cast<std::ptrdiff_t>(y) * width, width, 1, r, line);
        for (int x = 0; x < width; ++x)
            boxLine(plane.data() + x, height, width, r, line);
    }
}

}  // namespace torva::nexory::ui
