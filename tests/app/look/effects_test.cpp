// Blur, the three-layer shadow, the dominant hue, the colour grid and the
// outlines of shapes.
#include <gtest/gtest.h>

#include <numeric>

#include "app/look/blur.h"
#include "app/look/colour_grid.h"
#include "app/look/dominant_hue.h"
#include "app/look/shadow.h"
#include "app/look/shapes.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;

// Row-major, one float per pixel. The width is widened before the multiplication, so the product
// is not computed in int.
std::vector<float> plane(int w, int h, float v = 0.0f) { return std::vector<float>(static_cast<std::size_t>(w) * h, v); }
float at(const std::vector<float>& p, int w, int x, int y) { return p[static_cast<std::size_t>(y) * w + x]; }

TEST(Blur, BoxSizesFollowTheThreeBoxRule) {
    // Odd widths keep each box centred on its pixel. Variances of successive boxes add up, and a
    // box of width b has (b² − 1) / 12, so 3, 3, 5 give 0.67 + 0.67 + 2 = 3.33, close to the
    // wanted 2² = 4.
    EXPECT_EQ(ui::blurBoxes(2.0f), (std::array<int, 3>{3, 3, 5}));
    EXPECT_EQ(ui::blurBoxes(1.0f), (std::array<int, 3>{1, 1, 3}));
    EXPECT_EQ(ui::blurBoxes(10.0f), (std::array<int, 3>{19, 19, 21}));
}

TEST(Blur, SpreadsAnImpulseKeepingItsMassAndFadesAtEdges) {
    auto p = plane(41, 41);
    p[20 * 41 + 20] = 1.0f;
    auto unchanged = p;
    // A sigma this small must leave the plane exactly as it was, hence the comparison without
    // tolerance.
    ui::gaussianBlur(unchanged, 41, 41, 0.4f);
    EXPECT_EQ(unchanged, p);

    ui::gaussianBlur(p, 41, 41, 2.0f);
    // The impulse lies 20 pixels from each edge, so no part of it is lost outside. The sum is
    // taken in double (the 0.0) to keep rounding of 1681 floats out of the result.
    EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1.0, 1e-4);
    EXPECT_LT(at(p, 41, 20, 20), 0.1f);
    // Two pixels left equals two pixels right, and three pixels up equals three pixels right, so
    // the horizontal and vertical passes spread alike.
    EXPECT_FLOAT_EQ(at(p, 41, 18, 20), at(p, 41, 22, 20));
    EXPECT_FLOAT_EQ(at(p, 41, 20, 17), at(p, 41, 23, 20));
    EXPECT_EQ(at(p, 41, 20, 30), 0.0f);  // three boxes reach 5 pixels

    auto flat = plane(20, 20, 1.0f);
    ui::gaussianBlur(flat, 20, 20, 2.0f);
    EXPECT_NEAR(at(flat, 20, 10, 10), 1.0f, 1e-5f);
    EXPECT_LT(at(flat, 20, 0, 10), 0.8f);  // outside counts as 0
    // An edge pixel loses weight on one axis, a corner pixel on both, so the corner is darker.
    EXPECT_LT(at(flat, 20, 0, 0), at(flat, 20, 0, 10));
}

TEST(Shadow, StepsFollowTheLayerRadius) {
    // The expected steps fit a third of the radius held between 1 and 4: 1.25 / 3 is raised to 1,
    // 92 / 3 is lowered to 4, and 6.5 / 3 = 2.17 gives 2.
    EXPECT_EQ(ui::shadowStep(ui::shadowLayers[0].radius * 0.5f), 1);  // 1.25
    EXPECT_EQ(ui::shadowStep(ui::shadowLayers[1].radius * 1.0f), 4);  // 14 / 3 = 4.67
    EXPECT_EQ(ui::shadowStep(ui::shadowLayers[2].radius * 2.0f), 4);  // 92
    EXPECT_EQ(ui::shadowStep(6.5f), 2);
}

TEST(Shadow, EmptyMaskCastsNothing) {
    const auto mask = plane(30, 30);
    const auto shadow = ui::shadowMask(mask, 30, 30, 1.0f);
    EXPECT_TRUE(std::all_of(shadow.begin(), shadow.end(), [](float v) { return v == 0.0f; }));
}

TEST(Shadow, APixelCastsThreeSoftSpotsBelowIt) {
    // At scale 2 the spots lie 6, 24 and 80 rows below the pixel in row 10, so in rows 16, 34 and
    // 90. The plane is 160 high so that row 150, read below as the faint end of the last spot,
    // still exists.
    const int w = 60, h = 160, s = 2;
    auto mask = plane(w, h);
    mask[10 * w + 30] = 1.0f;
    const auto shadow = ui::shadowMask(mask, w, h, static_cast<float>(s));
    // Along the column under the pixel, the first layer peaks near 3 s below it.
    int best = 0;
    // The search stops at row 30, before the second spot's centre in row 34, so it finds the first
    // layer's peak.
    for (int y = 0; y < 30; ++y)
        if (at(shadow, w, 30, y) > at(shadow, w, 30, best))
            best = y;
    EXPECT_NEAR(best, 10 + 3 * s, 1);
    EXPECT_GT(at(shadow, w, 30, 10 + 12 * s), 0.0f);
    EXPECT_GT(at(shadow, w, 30, 10 + 40 * s), 0.0f);
    EXPECT_GT(at(shadow, w, 30, 10 + 40 * s), at(shadow, w, 30, 10 + 40 * s + 60));
    EXPECT_LT(at(shadow, w, 30, 0), at(shadow, w, 30, best));  // above the pixel: fainter
}

TEST(Shadow, NeverPassesItsCap) {
    const int w = 200, h = 200;
    auto mask = plane(w, h);
    for (int y = 20; y < 180; ++y)
        for (int x = 20; x < 180; ++x)
            mask[static_cast<std::size_t>(y) * w + x] = 1.0f;
    // The 160 × 160 block is wide enough for the layers to pile up under its middle. Equality with
    // 0.92 shows that the cap is reached as well as kept.
    const auto shadow = ui::shadowMask(mask, w, h, 1.0f);
    EXPECT_FLOAT_EQ(*std::max_element(shadow.begin(), shadow.end()), 0.92f);
}


// Parts are painted in list order, so a later one covers an earlier one. What no part covers stays
// transparent.
juce::Image filled(std::initializer_list<std::pair<juce::Rectangle<int>, juce::Colour>> parts) {
    juce::Image image(juce::Image::ARGB, 100, 100, true);
    juce::Graphics g(image);
    for (const auto& [area, colour] : parts) {
        g.setColour(colour);
        g.fillRect(area);
    }
    return image;
}

TEST(DominantHue, PicksTheHeaviestBin) {
    look_tests::startGui();
    EXPECT_FALSE(ui::dominantHue(juce::Image()).has_value());
    EXPECT_FALSE(ui::dominantHue(filled({{{0, 0, 100, 100}, juce::Colour(0xff808080)}})).has_value());
    EXPECT_FALSE(ui::dominantHue(filled({})).has_value());  // transparent
    // This red is fully saturated, so only its brightness, 10 / 255 = 0.04, can rule it out.
    EXPECT_FALSE(ui::dominantHue(filled({{{0, 0, 100, 100}, juce::Colour(0xff0a0000)}})).has_value());  // too dark

    // Equal weights: the lower bin index wins.
    const auto tie = ui::dominantHue(filled({{{0, 0, 50, 100}, juce::Colours::blue}, {{50, 0, 50, 100}, juce::Colours::red}}));
    ASSERT_TRUE(tie.has_value());
    // Blue is on the left and painted first, so red does not win by being met first in the scan.
    EXPECT_NEAR(tie->hue, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(tie->saturation, 0.85f);  // fully saturated, capped

    // A pale majority against a vivid minority: even weighted by saturation times value, 9000
    // pixels × 0.27 = 2430 outweigh 1000 × 1.
    const auto greenish = ui::dominantHue(
        filled({{{0, 0, 90, 100}, juce::Colour::fromHSV(0.33f, 0.3f, 0.9f, 1.0f)}, {{90, 0, 10, 100}, juce::Colours::red}}));
    ASSERT_TRUE(greenish.has_value());
    EXPECT_NEAR(greenish->hue, 0.33f, 0.01f);
    EXPECT_FLOAT_EQ(greenish->saturation, 0.72f);  // 0.3, raised to the floor
}

TEST(ColourGrid, EnlargesLinearlyWithExactCorners) {
    // 2 × 2 nodes, black and white on the top row, red and blue below.
    ui::ColourGrid grid(50, 2, 2, {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1});
    // Three floats per pixel, so pixel x starts at index 3x.
    std::vector<float> row(300);
    grid.row(0, 100, row.data());
    EXPECT_EQ(row[0], 0.0f);
    EXPECT_EQ(row[99 * 3], 1.0f);
    // The values fit nodes at the centres of 50-pixel cells, here at 25 and 75: (49.5 − 25) / 50 =
    // 0.49 and (50.5 − 25) / 50 = 0.51. Pixels outside the outer nodes take the nearest node's
    // value, which is why the corners can be compared exactly.
    EXPECT_NEAR(row[49 * 3], 0.49f, 1e-5f);
    EXPECT_NEAR(row[50 * 3], 0.51f, 1e-5f);
    grid.row(99, 100, row.data());
    EXPECT_EQ((std::array<float, 3>{row[0], row[1], row[2]}), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ((std::array<float, 3>{row[297], row[298], row[299]}), (std::array<float, 3>{0, 0, 1}));
    grid.row(49, 40, row.data());  // another width after the first
    // Row 49 lies 0.49 of the way from the black node down to the red one, so red is 0.49 and blue
    // stays 0.
    EXPECT_NEAR(row[0], 0.49f, 1e-5f);
    EXPECT_NEAR(row[2], 0.0f, 1e-5f);
}

TEST(Visual, ColourAndSamplesFollowTheTint) {
    const ui::Tint red{0.0f, 0.8f};
    const auto bright = ui::visualColour(1.0f, red);
    EXPECT_NEAR(bright[0], 0.46f, 1e-5f);  // full intensity: value 0.46
    // Hue 0 is red, so the blue channel holds the smallest value, 0.46 × 0.2 = 0.092.
    EXPECT_NEAR(bright[2], 0.46f * (1.0f - 0.8f), 1e-5f);
    const auto dark = ui::visualColour(0.0f, red);
    // The largest channel is the HSV value, so zero intensity still leaves 0.04 and not black.
    EXPECT_NEAR(std::max({dark[0], dark[1], dark[2]}), 0.04f, 1e-5f);
    // Without saturation the hue of 0.3 must have no effect.
    const auto grey = ui::visualColour(0.5f, ui::Tint{0.3f, 0.0f});
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);

    const auto samples = ui::visualSamples(1170, 633, 4, {468.0f, 725.4f, 126.0f, 493.7f, red});
    EXPECT_EQ(samples.columns(), (1170 + 3) / 4 + 1);
    EXPECT_EQ(samples.rows(), (633 + 3) / 4 + 1);
    // With nodes 4 pixels apart, node (117, 31) is at about (468, 124), next to the given centre
    // (468, 126). The other one is near the bottom-left corner.
    EXPECT_GT(samples.node(117, 31)[0], samples.node(0, 158)[0]);  // brightest at the centre

    const auto& grain = ui::visualGrain();
    // The divisions below use this count as a constant, so a wrong size stops the test first.
    ASSERT_EQ(grain.size(), 65536u);
    double mean = 0, square = 0;
    for (float v : grain) {
        mean += v;
        square += static_cast<double>(v) * v;
    }
    // The grain has mean 0 and mean square 1, so a factor applied to it is directly its standard
    // deviation.
    EXPECT_NEAR(mean / 65536.0, 0.0, 1e-4);
    EXPECT_NEAR(square / 65536.0, 1.0, 1e-3);
    // The same address on a second call: callers share one table, which is not built anew for
    // them.
    EXPECT_EQ(&grain, &ui::visualGrain());
}

TEST(Shapes, CutCornerClampsItsRadiusAndCut) {
    // 20 × 10 with cut 8 and radius 6: both limited to 5.
    const auto path = ui::cutCornerPath({10.0f, 20.0f, 20.0f, 10.0f}, 8.0f, 6.0f);
    std::vector<juce::Point<float>> ends;
    // A quadratic element holds its control point in x1, y1 and its end in x2, y2. The closing
    // element has no point and is passed over.
    for (juce::Path::Iterator it(path); it.next();) {
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            ends.emplace_back(it.x1, it.y1);
        else if (it.elementType == juce::Path::Iterator::quadraticTo)
            ends.emplace_back(it.x2, it.y2);
    }
    // Half the shorter side is 10 / 2 = 5. With that limit the straight sides shrink to nothing,
    // so {30, 25} and {10, 25} each appear twice, as the end of a curve and of a zero-length line.
    // The step from {30, 25} to {25, 30} is the cut.
    const std::vector<juce::Point<float>> expected{{15, 20}, {25, 20}, {30, 25}, {30, 25}, {25, 30},
                                                   {15, 30}, {10, 25}, {10, 25}, {15, 20}};
    EXPECT_EQ(ends, expected);
    EXPECT_FALSE(path.contains(29.5f, 29.5f));  // the cut corner
    EXPECT_TRUE(path.contains(20.0f, 25.0f));
}

TEST(Shapes, StylesGiveTheirOutlines) {
    juce::Path pill;
    ui::shapePath(pill, "pill", {0, 0, 100, 30}, 8, 4);
    EXPECT_TRUE(pill.contains(15.0f, 1.0f));
    // The corner's circle is centred on (15, 15), and (4, 4) is 15.6 away from it, just outside.
    EXPECT_FALSE(pill.contains(4.0f, 4.0f));  // radius 15 rounds far in
    juce::Path rounded;
    ui::shapePath(rounded, "rounded", {0, 0, 100, 30}, 8, 4);
    EXPECT_TRUE(rounded.contains(4.0f, 4.0f));
    EXPECT_TRUE(rounded.contains(98.0f, 28.0f));  // no cut
    juce::Path cut;
    ui::shapePath(cut, "cut", {0, 0, 100, 30}, 40, 6);
    // Limited to 15, the cut runs along x + y = 115. The point (98, 28) sums to 126 and is gone,
    // while (80, 28) sums to 108 and stays, though a cut of 40 would have removed it.
    EXPECT_FALSE(cut.contains(98.0f, 28.0f));
    EXPECT_TRUE(cut.contains(80.0f, 28.0f));  // the cut is limited to 15
    EXPECT_FALSE(cut.contains(86.0f, 29.0f));
    juce::Path other;
    ui::shapePath(other, "anything", {0, 0, 100, 30}, 40, 6);
    // An unknown style name gets the same bounds as "cut" and is not left as an empty path.
    EXPECT_EQ(other.getBounds(), cut.getBounds());
}

}  // namespace
