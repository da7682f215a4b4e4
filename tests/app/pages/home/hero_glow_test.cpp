// The hero's glow kept as a one-channel mask and tinted as it is drawn: it
// lands within a level of the same glow made in its colour, and a paint of
// part of it draws there what a paint of the whole does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/look/device_copy.h"
#include "app/pages/home/hero_renders.h"
#include "tests/app/look/gui_environment.h"

namespace {

using namespace torva::nexory;

ui::HeroFrame frameOf(bool dark) {
    ui::HeroFrame f;
    f.heroBounds = {300, 20, 900, 480};
    f.textsEnd = 620;
    f.cardArea = {280, 0, 1160, 520};
    f.pageWidth = 1440;
    f.dark = dark;
    f.placeholder = juce::Colour(0xff3a3a40u);
    return f;
}

// A backdrop with some texture, so that a blend's rounding shows.
juce::Image backdrop(int width, int height) {
    juce::Image image(juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits.setPixelColour(x, y, juce::Colour(static_cast<juce::uint8>(20 + (x * 7 + y) % 60),
                                                   static_cast<juce::uint8>(24 + (y * 3) % 50),
                                                   static_cast<juce::uint8>(30 + (x + y * 5) % 40)));
    return image;
}

// The same glow as an ARGB picture in its colour, stretched and drawn as a
// picture: what a glow kept in colour would show.
void drawInColour(juce::Graphics& g, const ui::HeroFrame& frame, const ui::GlowPlan& plan, juce::Rectangle<float> cover) {
    const juce::Image mask = ui::makeGlow(frame, plan, cover);
    juce::Image small(juce::Image::ARGB, mask.getWidth(), mask.getHeight(), true);
    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
            small.setPixelAt(x, y, plan.colour.withAlpha(mask.getPixelAt(x, y).getAlpha()));
    const int width = plan.pixelsWide, height = plan.pixelsHigh;
    const ui::TrimmedPicture part = plan.wholePixels ? ui::stretchedSmoothVisible(small, width, height, 2)
                                                     : ui::TrimmedPicture{ui::stretchedSmooth(small, width, height), {}};
    g.drawImageTransformed(part.picture,
                           juce::AffineTransform::translation(static_cast<float>(part.at.x), static_cast<float>(part.at.y))
                               .scaled(plan.w0 / static_cast<float>(width), plan.h0 / static_cast<float>(height))
                               .translated(plan.x0, plan.y0));
}

int largestApart(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> within) {
    int most = 0;
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x) {
            const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            most = std::max({most, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                             std::abs(p.getBlue() - q.getBlue())});
        }
    return most;
}

struct Drawn {
    juce::Image inColour, fromMask, part;
    juce::Rectangle<int> clip;  // in device pixels
};

// The glow at that device scale drawn in colour, from its mask, and from
// its mask through a clip across its visible edge.
Drawn drawnAt(float pixelScale, bool dark) {
    const ui::HeroFrame frame = frameOf(dark);
    const float F = std::clamp(pixelScale, 1.0f, 2.0f);
    const juce::Rectangle<float> cover = ui::heroCoverRect(frame, 1170, 633, F);
    const ui::GlowPlan plan = ui::glowPlan(frame, cover, juce::Colour(0xffc04a2au), pixelScale);
    const ui::TrimmedPicture mask = ui::stretchGlow(ui::makeGlow(frame, plan, cover), plan);
    const int width = juce::roundToInt(1440 * pixelScale), height = juce::roundToInt(540 * pixelScale);
    Drawn d{backdrop(width, height), backdrop(width, height), backdrop(width, height), {}};
    {
        juce::Graphics g(d.inColour);
        g.addTransform(juce::AffineTransform::scale(pixelScale));
        drawInColour(g, frame, plan, cover);
    }
    {
        juce::Graphics g(d.fromMask);
        g.addTransform(juce::AffineTransform::scale(pixelScale));
        ui::drawGlow(g, mask, plan);
    }
    const juce::Rectangle<int> points(561, 37, 403, 301);
    {
        juce::Graphics g(d.part);
        g.addTransform(juce::AffineTransform::scale(pixelScale));
        g.reduceClipRegion(points);
        ui::drawGlow(g, mask, plan);
    }
    d.clip = (points.toFloat() * pixelScale).getSmallestIntegerContainer().reduced(1);
    EXPECT_EQ(mask.picture.getFormat(), juce::Image::SingleChannel);
    return d;
}

TEST(HeroGlow, TheMaskTintedLandsWithinALevelOfTheGlowInColourAndAPartAsTheWhole) {
    look_tests::startGui();
    for (const float scale : {1.0f, 1.5f, 2.0f})
        for (const bool dark : {true, false}) {
            const Drawn d = drawnAt(scale, dark);
            const juce::Rectangle<int> all = d.inColour.getBounds();
            EXPECT_LE(largestApart(d.inColour, d.fromMask, all), 1) << "scale " << scale << (dark ? " dark" : " light");
            EXPECT_GT(largestApart(d.fromMask, backdrop(all.getWidth(), all.getHeight()), all), 20)
                << "scale " << scale << (dark ? " dark" : " light") << ": no glow drawn";
            EXPECT_EQ(largestApart(d.part, d.fromMask, d.clip), 0)
                << "scale " << scale << (dark ? " dark" : " light") << ": a part drawn otherwise than the whole";
        }
}

}  // namespace
