#pragma once
// The soft drop shadow of a shape: three blurred, offset layers computed from
// a float mask on a grid reduced by up to 4, over the mask's bounding box
// and its border only.
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace torva::nexory::ui {

struct ShadowLayer {
    float radius;   // blur standard deviation, pixels at scale 1
    float offset;   // downward offset, pixels at scale 1
    float opacity;
};
inline constexpr ShadowLayer shadowLayers[3] = {{2.5f, 3.0f, 0.55f}, {14.0f, 12.0f, 0.45f}, {46.0f, 40.0f, 0.5f}};

// The grid step of a layer of blur radius r: r / 3 truncated, within 1..4.
int shadowStep(float r);

// W × H shadow intensities in 0..0.92 of the mask's positive pixels (the
// mask itself is not part of the result); all zeros for an empty mask.
std::vector<float> shadowMask(const std::vector<float>& mask, int width, int height, float scale);

}  // namespace torva::nexory::ui
