// The hero's glow kept as a one-channel mask and tinted as it is drawn: it
// lands within a level of the same glow made in its colour, and a paint of
// part of it draws there what a paint of the whole does; written straight
// it has the renderer's pixels, and where the renderer draws it a fade's
// frames tint it once and draw what a paint of their own would.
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

// The glow's tint written straight into the window's pixels where it lands
// on whole ones (whole-number scales), with no tinted picture made, has the
// pixels the renderer's own draw of it makes, whole or through a clip
// across its edge; elsewhere the renderer draws it.
TEST(HeroGlow, TheTintWrittenStraightHasTheRenderersPixels) {
    look_tests::startGui();
    for (const float scale : {1.0f, 1.5f, 2.0f})
        for (const bool dark : {true, false})
            for (const bool clipped : {false, true}) {
                SCOPED_TRACE(juce::String(scale) + (dark ? " dark" : " light") + (clipped ? ", clipped" : ""));
                const ui::HeroFrame frame = frameOf(dark);
                const juce::Rectangle<float> cover = ui::heroCoverRect(frame, 1170, 633, std::clamp(scale, 1.0f, 2.0f));
                const ui::GlowPlan plan = ui::glowPlan(frame, cover, juce::Colour(0xffc04a2au), scale);
                const ui::TrimmedPicture mask = ui::stretchGlow(ui::makeGlow(frame, plan, cover), plan);
                const int width = juce::roundToInt(1440 * scale), height = juce::roundToInt(540 * scale);
                const auto draw = [&](bool straight) {
                    juce::Image image = backdrop(width, height);
                    ui::setDeviceCopiesDrawnStraight(straight);
                    {
                        juce::Graphics g(image);
                        g.addTransform(juce::AffineTransform::scale(scale));
                        if (clipped) g.reduceClipRegion(juce::Rectangle<int>(561, 37, 403, 301));
                        ui::drawGlow(g, mask, plan);
                    }
                    ui::setDeviceCopiesDrawnStraight(true);
                    return image;
                };
                const juce::Image expected = draw(false);
                const long before = ui::deviceCopiesDrawnStraight();
                const int tintsBefore = ui::glowTints();
                const juce::Image drawn = draw(true);
                if (plan.wholePixels) {
                    EXPECT_EQ(ui::deviceCopiesDrawnStraight() - before, 1) << "not written straight";
                    EXPECT_EQ(ui::glowTints() - tintsBefore, 0) << "a tinted picture made for it";
                }
                EXPECT_EQ(largestApart(drawn, expected, drawn.getBounds()), 0);
                EXPECT_GT(largestApart(drawn, backdrop(width, height), drawn.getBounds()), 20) << "no glow drawn";
            }
}

// Where the renderer draws the glow (not on whole pixels), the frames of a
// fade repaint one area: the first tints the part under it, the others draw
// that tint, each frame as it would draw alone. A paint out of the fade,
// another area or another slide's colour tints anew, and a paint out of the
// fade lets the kept tint go.
TEST(HeroGlow, AFadesFramesTintTheirAreaOnceAndDrawWhatAPaintAloneDraws) {
    look_tests::startGui();
    ui::setDeviceCopiesDrawnStraight(false);
    const float scale = 1.5f;
    const ui::HeroFrame frame = frameOf(true);
    const juce::Rectangle<float> cover = ui::heroCoverRect(frame, 1170, 633, scale);
    const ui::GlowPlan plan = ui::glowPlan(frame, cover, juce::Colour(0xffc04a2au), scale);
    const ui::GlowPlan other = ui::glowPlan(frame, cover, juce::Colour(0xff2a6ac0u), scale);
    const ui::TrimmedPicture mask = ui::stretchGlow(ui::makeGlow(frame, plan, cover), plan);
    const int width = juce::roundToInt(1440 * scale), height = juce::roundToInt(540 * scale);
    const juce::Rectangle<int> fade(561, 37, 403, 301), elsewhere(600, 60, 200, 200);
    const auto draw = [&](const ui::GlowPlan& p, juce::Rectangle<int> area, bool fading) {
        juce::Image image = backdrop(width, height);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.reduceClipRegion(area);
        ui::drawGlow(g, mask, p, fading);
        return image;
    };
    const juce::Image alone = draw(plan, fade, false);
    const struct {
        const ui::GlowPlan* plan;
        juce::Rectangle<int> area;
        bool fading;
        int tinted;  // tints this paint makes
    } frames[] = {
        {&plan, fade, true, 1}, {&plan, fade, true, 0}, {&plan, fade, true, 0},
        {&other, fade, true, 1},  // the next slide's fade
        {&other, elsewhere, true, 1},
        {&other, elsewhere, false, 1},
        {&other, elsewhere, true, 1},  // the tint went with the paint out of the fade
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        const auto& f = frames[i];
        const int before = ui::glowTints();
        const juce::Image drawn = draw(*f.plan, f.area, f.fading);
        EXPECT_EQ(ui::glowTints() - before, f.tinted) << "paint " << i;
        if (f.plan == &plan)
            EXPECT_EQ(largestApart(drawn, alone, drawn.getBounds()), 0) << "paint " << i << " drawn otherwise";
    }
    ui::forgetGlowTint();
    ui::setDeviceCopiesDrawnStraight(true);
}

}  // namespace
