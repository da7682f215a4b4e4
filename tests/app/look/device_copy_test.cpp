// Pictures drawn from copies kept at device pixels land as the scaled
// picture would, the smooth stretch looks like a resampling draw, and a
// picture kept as its visible part draws as the whole.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/resource.h>
#include <cstring>
#include <vector>

#include "app/look/device_copy.h"
#include "app/look/row_blend.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;

// A picture with detail everywhere: a diagonal gradient and a checker.
juce::Image detailed(int w, int h) {
    juce::Image image(juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool dark = ((x / 7) + (y / 5)) % 2 == 0;
            image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x * 255 / w), static_cast<juce::uint8>(y * 255 / h),
                                                static_cast<juce::uint8>(dark ? 40 : 220)));
        }
    return image;
}

// The largest channel difference between two images of one size.
int largestDifference(const juce::Image& a, const juce::Image& b) {
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            largest = std::max({largest, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                std::abs(p.getBlue() - q.getBlue())});
        }
    return largest;
}

TEST(DeviceCopy, ACopyLandsWhereTheScaledPictureWould) {
    look_tests::startGui();
    const juce::Image picture = detailed(400, 260);
    struct Row {
        float scale;
        juce::Rectangle<float> placed, within;
    };
    for (const Row row : {Row{1.0f, {10.3f, 7.6f, 151.2f, 98.3f}, {0, 0, 300, 200}},
                          Row{2.0f, {4.5f, 3.25f, 120.0f, 78.0f}, {0, 0, 300, 200}},
                          Row{1.5f, {9.0f, 11.0f, 90.7f, 60.1f}, {0, 0, 300, 200}},
                          // A picture filling a box it overflows: only the box is copied.
                          Row{1.0f, {-40.4f, 20.2f, 260.0f, 169.0f}, {12.0f, 20.2f, 150.0f, 120.0f}}}) {
        const int w = 200, h = 180;
        juce::Image direct(juce::Image::RGB, static_cast<int>(w * row.scale), static_cast<int>(h * row.scale), true);
        juce::Image copied = direct.createCopy();
        {
            juce::Graphics g(direct);
            g.addTransform(juce::AffineTransform::scale(row.scale));
            g.fillAll(juce::Colours::darkslategrey);
            g.reduceClipRegion(row.within.getSmallestIntegerContainer());
            g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
            g.drawImage(picture, row.placed, juce::RectanglePlacement::stretchToFit);
        }
        {
            juce::Graphics g(copied);
            g.addTransform(juce::AffineTransform::scale(row.scale));
            g.fillAll(juce::Colours::darkslategrey);
            g.reduceClipRegion(row.within.getSmallestIntegerContainer());
            const ui::DevicePlacement placement = ui::devicePlacement(g, row.placed, row.within);
            ASSERT_TRUE(placement.valid());
            EXPECT_LE(placement.pixels.getWidth(), static_cast<int>(std::ceil(row.within.getWidth() * row.scale)) + 1);
            ui::drawDeviceCopy(g, ui::makeDeviceCopy(picture, placement, juce::Graphics::mediumResamplingQuality),
                               placement);
        }
        // Within rounding, and the edges' partial pixels.
        EXPECT_LE(largestDifference(direct, copied), 24) << row.scale << " " << row.placed.toString();
    }
}

// A copy's drawing reads each pixel it blends before writing it. A fresh
// picture's pages read first are the kernel's zero page, faulted in again
// (and every core's mappings of it flushed) at their first write: each page
// of a fresh copy is to be faulted in once.
TEST(DeviceCopy, EachPageOfAFreshCopyIsFaultedInOnce) {
    look_tests::startGui();
    // Soft pixels throughout, so that every pixel of the copy is blended.
    juce::Image picture(juce::Image::ARGB, 300, 300, true);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            picture.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x), static_cast<juce::uint8>(y), 90,
                                                  static_cast<juce::uint8>(60 + (x + y) % 120)));
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    const ui::DevicePlacement placement = ui::devicePlacement(1.0f, {0.3f, 0.6f, 1400.0f, 1100.0f}, {0, 0, 1401, 1101});
    const long before = faults();
    const juce::Image copy = ui::makeDeviceCopy(picture, placement, juce::Graphics::mediumResamplingQuality);
    const long taken = faults() - before;
    ASSERT_TRUE(copy.isValid());
    const juce::Image::BitmapData bits(copy, juce::Image::BitmapData::readOnly);
    const long pages = static_cast<long>(static_cast<std::size_t>(bits.lineStride) * copy.getHeight() / 4096);
    EXPECT_LT(taken, pages + pages / 4) << pages << " pages";
    EXPECT_GE(taken, pages / 2) << "the copy's pages were not fresh: the case shows nothing";
}

TEST(DeviceCopy, TheKeyTellsCopiesApartButNotTheirPosition) {
    look_tests::startGui();
    juce::Image target(juce::Image::RGB, 400, 400, true);
    juce::Graphics g(target);
    const auto keyOf = [&](juce::Rectangle<float> r) { return ui::devicePlacement(g, r, {0, 0, 400, 400}).key(); };
    EXPECT_EQ(keyOf({10.5f, 3.25f, 100, 60}), keyOf({30.5f, 90.25f, 100, 60}));  // whole pixels apart
    EXPECT_NE(keyOf({10.5f, 3.25f, 100, 60}), keyOf({10.0f, 3.25f, 100, 60}));
    EXPECT_NE(keyOf({10.5f, 3.25f, 100, 60}), keyOf({10.5f, 3.25f, 101, 60}));
    EXPECT_FALSE(ui::devicePlacement(g, {500, 500, 10, 10}, {0, 0, 400, 400}).valid());  // nothing shows
}

TEST(DeviceCopy, TheSmoothStretchLooksLikeAResamplingDraw) {
    look_tests::startGui();
    // A soft picture like the hero's glow: smooth inside, clear at its edges.
    juce::Image small(juce::Image::ARGB, 48, 24, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) {
            const float d = std::hypot((static_cast<float>(x) - 24.0f) / 24.0f, (static_cast<float>(y) - 12.0f) / 12.0f);
            small.setPixelAt(x, y, juce::Colours::orange.withAlpha(std::clamp(1.0f - d, 0.0f, 1.0f)));
        }
    const juce::Image stretched = ui::stretchedSmooth(small, 500, 260);
    ASSERT_EQ(stretched.getWidth(), 500);
    ASSERT_EQ(stretched.getHeight(), 260);
    juce::Image drawn(juce::Image::ARGB, 500, 260, true);
    {
        juce::Graphics g(drawn);
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
        g.drawImage(small, {0.0f, 0.0f, 500.0f, 260.0f}, juce::RectanglePlacement::stretchToFit);
    }
    // Both over one backdrop, as the page shows them.
    const auto over = [](const juce::Image& image) {
        juce::Image shown(juce::Image::RGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g(shown);
        g.fillAll(juce::Colour(0xff141414u));
        g.drawImageAt(image, 0, 0);
        return shown;
    };
    EXPECT_LE(largestDifference(over(stretched), over(drawn)), 6);
    EXPECT_FALSE(ui::stretchedSmooth({}, 10, 10).isValid());
}

// The number of pixels of two images of one size that differ in any channel.
int differingPixels(const juce::Image& a, const juce::Image& b) {
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) differing += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return differing;
}

// A glow over an area, clear around it as the hero's is.
juce::Image smallGlow() {
    juce::Image small(juce::Image::ARGB, 96, 48, true);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x) {
            const float d = std::hypot((static_cast<float>(x) - 62.0f) / 26.0f, (static_cast<float>(y) - 22.0f) / 15.0f);
            if (d < 1.0f) small.setPixelAt(x, y, juce::Colour(0xff5fd0ffu).withAlpha((1.0f - d) * 0.9f));
        }
    return small;
}

TEST(DeviceCopy, TheVisiblePartOfAPictureDrawnAtItsPlaceLooksAsTheWhole) {
    look_tests::startGui();
    const juce::Image backdrop = detailed(240, 160);
    // As the home page draws its glow: stretched to the area's device pixels
    // and drawn back over the area, whole or trimmed, at the whole-number
    // scales where the page trims it.
    const juce::Rectangle<float> area{13.0f, 9.0f, 190.0f, 121.0f};
    for (const float scale : {1.0f, 2.0f}) {
        const juce::Point<int> size{juce::roundToInt(area.getWidth() * scale), juce::roundToInt(area.getHeight() * scale)};
        const juce::Image whole = ui::stretchedSmooth(smallGlow(), size.x, size.y);
        const ui::TrimmedPicture part = ui::trimmedToVisible(whole, 2);
        ASSERT_TRUE(part.picture.isValid());
        EXPECT_LT(part.picture.getWidth() * part.picture.getHeight(), size.x * size.y * 2 / 3) << scale;
        const auto drawn = [&](const juce::Image& picture, juce::Point<int> at) {
            juce::Image shown(juce::Image::RGB, juce::roundToInt(240 * scale), juce::roundToInt(160 * scale), true);
            juce::Graphics g(shown);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.drawImageAt(backdrop, 0, 0);
            g.drawImageTransformed(picture,
                                   juce::AffineTransform::translation(static_cast<float>(at.x), static_cast<float>(at.y))
                                       .scaled(area.getWidth() / static_cast<float>(size.x),
                                               area.getHeight() / static_cast<float>(size.y))
                                       .translated(area.getX(), area.getY()));
            return shown;
        };
        EXPECT_EQ(differingPixels(drawn(whole, {}), drawn(part.picture, part.at)), 0) << scale;
    }
    // A visible pixel at the corner: the margin stays within the picture.
    juce::Image corner(juce::Image::ARGB, 40, 30, true);
    corner.setPixelAt(39, 0, juce::Colours::white.withAlpha(0.5f));
    const ui::TrimmedPicture cornerPart = ui::trimmedToVisible(corner, 2);
    EXPECT_EQ(cornerPart.at, juce::Point<int>(37, 0));
    EXPECT_EQ(cornerPart.picture.getBounds(), juce::Rectangle<int>(0, 0, 3, 3));
    EXPECT_EQ(cornerPart.picture.getPixelAt(2, 0), corner.getPixelAt(39, 0));
    // Nothing visible, nothing kept.
    EXPECT_FALSE(ui::trimmedToVisible(juce::Image(juce::Image::ARGB, 40, 30, true), 2).picture.isValid());
}

// Stretching only the part the visible pixels reach gives the very part the
// whole stretched and trimmed gives: glows clear around, pixels at the
// edges and corners, one pixel, nothing, at stretches of whole and of
// fractional ratios and one that shrinks.
TEST(DeviceCopy, StretchingOnlyTheVisiblePartGivesTheWholesTrimmedPart) {
    look_tests::startGui();
    const auto onePixel = [](int x, int y) {
        juce::Image image(juce::Image::ARGB, 40, 30, true);
        image.setPixelAt(x, y, juce::Colours::white.withAlpha(0.3f));
        return image;
    };
    struct Case {
        const char* what;
        juce::Image small;
    };
    const std::vector<Case> cases{{"glow", smallGlow()},
                                  {"detailed", detailed(30, 20)},
                                  {"top left", onePixel(0, 0)},
                                  {"bottom right", onePixel(39, 29)},
                                  {"inside", onePixel(17, 11)},
                                  {"clear", juce::Image(juce::Image::ARGB, 40, 30, true)}};
    for (const auto& c : cases)
        for (const juce::Point<int> size : {juce::Point<int>(380, 242), juce::Point<int>(417, 133), juce::Point<int>(25, 17)}) {
            SCOPED_TRACE(std::string(c.what) + " " + size.toString().toStdString());
            const ui::TrimmedPicture whole = ui::trimmedToVisible(ui::stretchedSmooth(c.small, size.x, size.y), 2);
            const ui::TrimmedPicture part = ui::stretchedSmoothVisible(c.small, size.x, size.y, 2);
            ASSERT_EQ(part.picture.isValid(), whole.picture.isValid());
            if (!whole.picture.isValid()) continue;
            EXPECT_EQ(part.at, whole.at);
            ASSERT_EQ(part.picture.getBounds(), whole.picture.getBounds());
            const juce::Image::BitmapData p(part.picture, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData w(whole.picture, juce::Image::BitmapData::readOnly);
            int differing = 0;
            for (int y = 0; y < p.height; ++y)
                differing += std::memcmp(p.getLinePointer(y), w.getLinePointer(y),
                                         static_cast<std::size_t>(p.width * p.pixelStride)) != 0;
            EXPECT_EQ(differing, 0) << "rows";
        }
    // The glow's clear surround is never stretched.
    const std::int64_t before = ui::pixelsStretchedSmooth();
    const ui::TrimmedPicture glow = ui::stretchedSmoothVisible(smallGlow(), 380, 242, 2);
    ASSERT_TRUE(glow.picture.isValid());
    EXPECT_LT(ui::pixelsStretchedSmooth() - before, 380 * 242 * 2 / 3);
}

// A copy's opaque centre holds only opaque pixels and reaches its face's
// straight edges; what is drawn under it can leave out the points whose
// device pixels the face covers, at whole and fractional scales.
TEST(DeviceCopy, WhatACopysOpaqueFaceHidesUnderIt) {
    const auto face = [](bool hole) {
        juce::Image image(juce::Image::ARGB, 60, 40, true);
        juce::Graphics g(image);
        g.setColour(juce::Colour(0xff3a6ea5u));
        g.fillRoundedRectangle(2.3f, 2.3f, 55.4f, 35.4f, 6.0f);
        if (hole) image.setPixelAt(50, 20, juce::Colour(0xf03a6ea5u));
        return image;
    };
    const juce::Image rgb(juce::Image::RGB, 30, 20, true);
    struct Case {
        const char* what;
        juce::Image copy;
        juce::Rectangle<int> reaches;  // within the result; empty: the result is empty
    };
    const std::vector<Case> cases{{"rounded", face(false), {9, 9, 42, 22}},
                                  {"a clear pixel inside", face(true), {9, 9, 38, 22}},
                                  {"clear centre", juce::Image(juce::Image::ARGB, 60, 40, true), {}},
                                  {"no alpha", rgb, rgb.getBounds()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const juce::Rectangle<int> centre = ui::opaqueCentre(c.copy);
        ASSERT_EQ(centre.isEmpty(), c.reaches.isEmpty());
        if (centre.isEmpty()) continue;
        EXPECT_TRUE(centre.contains(c.reaches)) << centre.toString();
        for (int y = centre.getY(); y < centre.getBottom(); ++y)
            for (int x = centre.getX(); x < centre.getRight(); ++x) ASSERT_EQ(c.copy.getPixelAt(x, y).getAlpha(), 255);
    }
    for (const float scale : {1.0f, 1.5f, 2.0f, 1.25f}) {
        SCOPED_TRACE(scale);
        const ui::DevicePlacement at = ui::devicePlacement(scale, {100.3f, 41.7f, 120, 80}, {0, 0, 1000, 1000});
        const juce::Rectangle<int> face(3, 4, at.pixels.getWidth() - 6, at.pixels.getHeight() - 8);
        const juce::Rectangle<int> hidden = ui::hiddenUnderCopy(at, face);
        ASSERT_FALSE(hidden.isEmpty());
        // Every device pixel the hidden points touch, with one more for a
        // resampled copy, lies on the face.
        const juce::Rectangle<int> touched = (hidden.toFloat() * scale).getSmallestIntegerContainer().expanded(1);
        EXPECT_TRUE((face + at.pixels.getPosition()).contains(touched)) << hidden.toString();
        EXPECT_GT(static_cast<float>(hidden.getWidth()) * scale, static_cast<float>(face.getWidth()) - 7 * scale);
    }
}

// A copy written straight into a software renderer's image has the very
// pixels the renderer's own draw makes: opaque runs, soft edges and clear
// corners, on ARGB and RGB images, at whole and fractional scales, through
// rectangle and path clips (their partly covered edges), at full opacity and
// faded (the opacities where the renderer's rounding turns a run whole or
// not). Where the renderer would resample (off whole pixels at its quality),
// it draws itself.
TEST(DeviceCopy, ACopyWrittenStraightHasTheRenderersPixels) {
    // Clear corners, a soft ring and an opaque face with detail.
    const auto copyOf = [](int w, int h) {
        juce::Image copy(juce::Image::ARGB, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
                const int corner = std::min(x, w - 1 - x) + std::min(y, h - 1 - y);
                const juce::uint8 alpha = corner < 4 ? 0 : edge < 3 ? static_cast<juce::uint8>(60 + 60 * edge) : 255;
                copy.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x * 7), static_cast<juce::uint8>(y * 5),
                                                   static_cast<juce::uint8>((x * y) & 0xff), alpha));
            }
        return copy;
    };
    struct Case {
        const char* what;
        juce::Image::PixelFormat format;
        float scale;
        juce::Point<float> shift;  // the context's own offset, in device pixels
        float opacity;
        juce::Graphics::ResamplingQuality quality;
        int clip;  // 0: rectangles with a hole, 1: a rounded shape, 2: two shapes meeting,
                   // 3: rectangles, 4: a rounded shape, both reaching past the copy
        bool straight;
    };
    constexpr auto medium = juce::Graphics::mediumResamplingQuality;
    constexpr auto low = juce::Graphics::lowResamplingQuality;
    const std::vector<Case> cases{
        {"argb, rectangles", juce::Image::ARGB, 1.0f, {}, 1.0f, medium, 0, true},
        {"argb, rounded clip", juce::Image::ARGB, 1.0f, {}, 1.0f, medium, 1, true},
        {"argb, two shapes", juce::Image::ARGB, 1.0f, {}, 1.0f, medium, 2, true},
        {"argb at 1.5", juce::Image::ARGB, 1.5f, {}, 1.0f, medium, 1, true},
        {"argb at 2, two shapes", juce::Image::ARGB, 2.0f, {}, 1.0f, medium, 2, true},
        {"rgb, rounded clip", juce::Image::RGB, 1.0f, {}, 1.0f, medium, 1, true},
        {"rgb at 1.5, two shapes", juce::Image::RGB, 1.5f, {}, 1.0f, medium, 2, true},
        {"a twentieth off", juce::Image::ARGB, 1.0f, {0.05f, 0.05f}, 1.0f, medium, 1, true},
        {"a third off, resampled", juce::Image::ARGB, 1.0f, {0.3f, 0.0f}, 1.0f, medium, 0, false},
        {"a third off, low quality", juce::Image::ARGB, 1.0f, {0.3f, 0.3f}, 1.0f, low, 1, true},
        {"faded", juce::Image::ARGB, 1.0f, {}, 0.6f, medium, 1, true},
        {"faded, rectangles", juce::Image::ARGB, 1.0f, {}, 0.55f, medium, 0, true},
        {"faded, two shapes at 1.5", juce::Image::ARGB, 1.5f, {}, 0.83f, medium, 2, true},
        {"faded rgb at 2", juce::Image::RGB, 2.0f, {}, 0.4f, medium, 2, true},
        {"barely shown", juce::Image::ARGB, 1.0f, {}, 1.0f / 255.0f, medium, 1, true},
        {"253 of 255, whole runs copied", juce::Image::ARGB, 1.0f, {}, 253.0f / 255.0f, medium, 0, true},
        {"254 of 255", juce::Image::ARGB, 1.0f, {}, 254.0f / 255.0f, medium, 2, true},
        {"252 of 255", juce::Image::ARGB, 1.0f, {}, 252.0f / 255.0f, medium, 1, true},
        {"faded, rectangles past the copy", juce::Image::ARGB, 1.0f, {}, 0.45f, medium, 3, true},
        {"faded, a shape past the copy", juce::Image::ARGB, 1.0f, {}, 0.45f, medium, 4, true},
        {"faded rgb at 1.5, a shape past the copy", juce::Image::RGB, 1.5f, {}, 0.7f, medium, 4, true},
        {"faded, a twentieth off", juce::Image::ARGB, 1.0f, {0.05f, 0.05f}, 0.7f, medium, 1, true},
        {"faded, a third off, resampled", juce::Image::ARGB, 1.0f, {0.3f, 0.0f}, 0.7f, medium, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::DevicePlacement at = ui::devicePlacement(c.scale, {20.4f, 11.6f, 70, 50}, {0, 0, 200, 120});
        ASSERT_TRUE(at.valid());
        const juce::Image copy = copyOf(at.pixels.getWidth(), at.pixels.getHeight());
        const auto paint = [&](bool straight) {
            juce::Image target(c.format, 240, 160, true, juce::SoftwareImageType());
            ui::setDeviceCopiesDrawnStraight(straight);
            {
                juce::Graphics g(target);
                g.setGradientFill(juce::ColourGradient(juce::Colours::teal, 0, 0, juce::Colours::orange, 240, 160, false));
                g.fillAll();
                g.addTransform(juce::AffineTransform::translation(c.shift.x, c.shift.y).scaled(c.scale));
                if (c.clip == 0 || c.clip == 3) {
                    g.reduceClipRegion(c.clip == 0 ? juce::Rectangle<int>(22, 13, 60, 40) : juce::Rectangle<int>(4, 3, 150, 100));
                    g.excludeClipRegion({40, 20, 12, 9});
                } else if (c.clip == 4) {
                    juce::Path shape;
                    shape.addRoundedRectangle(3.7f, 2.2f, 150.5f, 100.3f, 14.0f);
                    g.reduceClipRegion(shape);
                } else {
                    juce::Path shape;
                    shape.addRoundedRectangle(21.3f, 12.2f, 62.5f, 44.7f, 9.0f);
                    g.reduceClipRegion(shape);
                    if (c.clip == 2) {
                        juce::Path other;
                        other.addEllipse(30.1f, 8.4f, 70.0f, 52.3f);
                        g.reduceClipRegion(other);
                    }
                }
                g.setOpacity(c.opacity);
                g.setImageResamplingQuality(c.quality);
                ui::drawDeviceCopy(g, copy, at);
            }
            ui::setDeviceCopiesDrawnStraight(true);
            return target;
        };
        const juce::Image expected = paint(false);
        const long before = ui::deviceCopiesDrawnStraight();
        const juce::Image drawn = paint(true);
        EXPECT_EQ(ui::deviceCopiesDrawnStraight() - before, c.straight ? 1 : 0) << "copies written straight";
        int differing = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                if (drawn.getPixelAt(x, y) != expected.getPixelAt(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << "pixels unlike the renderer's";
    }
}

// A mask (one channel) stretched as one channel has, value for value, the
// alpha of the same mask stretched as ARGB, whole and as its visible part,
// at the sizes the hero's glow takes.
TEST(DeviceCopy, AMaskStretchedAsOneChannelHasTheAlphaOfItsARGBStretch) {
    look_tests::startGui();
    juce::Image mask(juce::Image::SingleChannel, 192, 96, true);
    {
        juce::Image::BitmapData bits(mask, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 192; ++x) {
                const float d = std::hypot((x - 120.0f) / 70.0f, (y - 40.0f) / 38.0f);
                *bits.getPixelPointer(x, y) = d >= 1 ? 0 : static_cast<juce::uint8>((1 - d) * 235 + (x * 13 + y) % 7);
            }
    }
    const auto same = [](const juce::Image& a, const juce::Image& b) {
        if (a.getBounds() != b.getBounds()) return false;
        const juce::Image::BitmapData p(a, juce::Image::BitmapData::readOnly), q(b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (*p.getPixelPointer(x, y) != *q.getPixelPointer(x, y)) return false;
        return true;
    };
    const juce::Image argb = mask.convertedToFormat(juce::Image::ARGB);
    for (const auto size : {juce::Point<int>{1041, 497}, juce::Point<int>{1562, 746}, juce::Point<int>{2082, 994}}) {
        SCOPED_TRACE(size.toString());
        const juce::Image whole = ui::stretchedSmooth(mask, size.x, size.y);
        EXPECT_EQ(whole.getFormat(), juce::Image::SingleChannel);
        EXPECT_TRUE(same(whole, ui::stretchedSmooth(argb, size.x, size.y).convertedToFormat(juce::Image::SingleChannel)));
        const ui::TrimmedPicture part = ui::stretchedSmoothVisible(mask, size.x, size.y, 2);
        const ui::TrimmedPicture expected = ui::stretchedSmoothVisible(argb, size.x, size.y, 2);
        ASSERT_TRUE(part.picture.isValid());
        EXPECT_EQ(part.picture.getFormat(), juce::Image::SingleChannel);
        EXPECT_EQ(part.at, expected.at);
        EXPECT_TRUE(same(part.picture, expected.picture.convertedToFormat(juce::Image::SingleChannel)));
    }
}

// Rows blended a few pixels a step have the renderer's own pixel blend's
// values, byte for byte: every opacity, row lengths around the step, and
// pixels clear, opaque, soft and (as a resampled edge can leave them)
// brighter than their alpha, onto opaque and clear pixels alike.
TEST(DeviceCopy, ARowBlendedAFewPixelsAStepHasThePixelBlendsValues) {
    juce::Random random(93);
    const auto pixel = [&](int kind) {
        const auto byte = [&] { return static_cast<juce::uint8>(random.nextInt(256)); };
        const juce::uint8 a = kind == 0 ? 0 : kind == 1 ? 255 : byte();
        juce::PixelARGB p;
        if (kind == 3)
            p.setARGB(a, byte(), byte(), byte());  // not premultiplied: sums past 255 clamp
        else
            p.setARGB(a, static_cast<juce::uint8>(random.nextInt(a + 1)), static_cast<juce::uint8>(random.nextInt(a + 1)),
                      static_cast<juce::uint8>(random.nextInt(a + 1)));
        return p;
    };
    int differing = 0, blended = 0;
    for (juce::uint32 extra = 0; extra <= 256; ++extra)
        for (const int n : {0, 1, 3, 4, 5, 8, 13, 37}) {
            std::vector<juce::PixelARGB> from, to;
            for (int i = 0; i < n; ++i) {
                from.push_back(pixel(random.nextInt(4)));
                to.push_back(pixel(random.nextInt(3)));
            }
            std::vector<juce::PixelARGB> expected = to;
            for (int i = 0; i < n; ++i) expected[static_cast<std::size_t>(i)].blend(from[static_cast<std::size_t>(i)], extra);
            ui::blendRow(to.data(), from.data(), n, extra);
            for (int i = 0; i < n; ++i, ++blended)
                if (to[static_cast<std::size_t>(i)].getNativeARGB() != expected[static_cast<std::size_t>(i)].getNativeARGB())
                    ++differing;
        }
    EXPECT_GT(blended, 0);
    EXPECT_EQ(differing, 0) << "of " << blended << " pixels blended";
    // The whole blend is the one at 256.
    juce::PixelARGB soft = pixel(2), under = pixel(1), whole = under;
    whole.blend(soft);
    ui::blendRow(&under, &soft, 1);
    EXPECT_EQ(under.getNativeARGB(), whole.getNativeARGB());
}

}  // namespace
