// The drop shadow blurred side by side gives the framework's pixels exactly,
// for the console card's shadow and for shapes and clips of other sizes.
#include <gtest/gtest.h>

#include "app/look/drop_shadow.h"
#include "app/look/shapes.h"

namespace {

using namespace torva::nexory;

// One input for both drawing routes. The table below fills the fields by position, so a new or
// moved field must keep the braces there in step.
struct ShadowCase {
    const char* name;
    juce::Image::PixelFormat format;
    juce::Rectangle<int> canvas;
    juce::Path path;
    juce::Colour colour;
    int radius;
    juce::Point<int> offset;
    juce::Rectangle<int> clip;  // empty: the whole canvas
};

juce::Path roundedBox(juce::Rectangle<float> box, float corner) {
    juce::Path p;
    p.addRoundedRectangle(box, corner);
    return p;
}

juce::Path ellipse(juce::Rectangle<float> box) {
    juce::Path p;
    p.addEllipse(box);
    return p;
}

// Both routes get the same cleared canvas and the same clip, so a pixel that differs can only come
// from the shadow call chosen by `framework`.
juce::Image drawn(const ShadowCase& c, bool framework) {
    juce::Image image(c.format, c.canvas.getWidth(), c.canvas.getHeight(), true);
    juce::Graphics g(image);
    if (!c.clip.isEmpty()) g.reduceClipRegion(c.clip);
    if (framework)
        juce::DropShadow(c.colour, c.radius, c.offset).drawForPath(g, c.path);
    else
        ui::drawDropShadowForPath(g, c.path, c.colour, c.radius, c.offset);
    return image;
}

// Walks the area of `a`, so the two images must have the same size. The comparison is exact, with
// no tolerance for rounding.
int differingPixels(const juce::Image& a, const juce::Image& b) {
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) ++count;
    return count;
}

TEST(DropShadow, GivesTheFrameworksPixels) {
    // The card's canvas leaves 21 pixels at the left and right (546 = 21 + 504 + 21), but 13 above
    // and 29 below, which is 21 less and plus the downward offset of 8. In "clipped" the clip
    // spans x 60 to 150 while the ellipse spans 40 to 190, so the shadow is cut on both sides.
    const std::vector<ShadowCase> cases = {
        // The console card's, as its paint makes it (white into a mask).
        {"card", juce::Image::SingleChannel, {0, 0, 546, 458}, ui::cutCornerPath({21.0f, 13.0f, 504.0f, 416.0f}, 26.0f, 10.0f),
         juce::Colours::white, 20, {0, 8}, {}},
        {"menu", juce::Image::ARGB, {0, 0, 300, 220}, roundedBox({30.5f, 20.25f, 211.0f, 151.0f}, 8.0f),
         juce::Colour(0x66000000), 16, {0, 6}, {}},
        {"clipped", juce::Image::ARGB, {0, 0, 240, 200}, ellipse({40.0f, 30.0f, 150.0f, 120.0f}),
         juce::Colour(0xff203040), 9, {3, 7}, {60, 10, 90, 170}},
        {"narrow", juce::Image::SingleChannel, {0, 0, 40, 300}, roundedBox({15.0f, 10.0f, 3.0f, 270.0f}, 1.0f),
         juce::Colours::white, 1, {0, 0}, {}},
        {"unblurred", juce::Image::ARGB, {0, 0, 64, 64}, ellipse({10.0f, 10.0f, 40.0f, 40.0f}),
         juce::Colours::black, 0, {2, 2}, {}},
    };
    for (const auto& c : cases) {
        const auto framework = drawn(c, true), ours = drawn(c, false);
        const juce::Image blank(c.format, c.canvas.getWidth(), c.canvas.getHeight(), true);
        // Two images with nothing in them would also be equal, so the framework's picture must
        // first differ from a blank one. A failure here ends the test and skips the remaining
        // cases, while a mismatch below lets them run.
        ASSERT_GT(differingPixels(framework, blank), 0) << c.name << ": no shadow drawn";
        EXPECT_EQ(differingPixels(framework, ours), 0) << c.name;
    }
}

}  // namespace
