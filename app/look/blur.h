#pragma once
// Gaussian blur of a float plane (one float per pixel, row after row),
// approximated by three running-sum box blurs whose cost does not depend on
// the sigma. Samples outside the plane count as 0, so edges fade.
#include <array>
#include <vector>

namespace torva::nexory::ui {

// The three box sizes that approximate a Gaussian of that sigma.
std::array<int, 3> blurBoxes(float sigma);

// In place; a sigma below 0.5 or an empty plane leaves it unchanged.
void gaussianBlur(std::vector<float>& plane, int width, int height, float sigma);

}  // namespace torva::nexory::ui
