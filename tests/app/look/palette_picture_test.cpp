// A picture of few colours kept at one byte a pixel draws the pixels the
// picture itself draws, whatever the clip and the scale; others are kept as
// they are. The backdrop painted from that form is the one made at first.
#include <gtest/gtest.h>

#include <cmath>

#include "app/look/drawing.h"
#include "app/look/palette_picture.h"
#include "app/look/theme_palettes.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;

// Noise of `colours` colours, opaque, with a last band of rows shorter
// than the others.
juce::Image noise(int w, int h, int colours) {
    juce::Image image(juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    juce::Random random(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = random.nextInt(colours);
            image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(c & 255), static_cast<juce::uint8>(c >> 8),
                                                static_cast<juce::uint8>((c * 7) & 255)));
        }
    return image;
}

int differing(const juce::Image& a, const juce::Image& b) {
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) n += a.getPixelAt(x, y) != b.getPixelAt(x, y);
    return n;
}

// A glow of a dozen levels under a tile of sixteen repeated from the top
// left, as the backdrop is drawn: the picture and its two layers.
struct GlowUnderTile {
    juce::Image picture, smooth, tile;
};
GlowUnderTile glowUnderTile(int w, int h) {
    constexpr int side = 24;
    GlowUnderTile made{{}, juce::Image(juce::Image::RGB, w, h, false, juce::SoftwareImageType()),
                       juce::Image(juce::Image::ARGB, side, side, true, juce::SoftwareImageType())};
    juce::Random random(5);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            made.tile.setPixelAt(x, y, juce::Colours::white.withAlpha(static_cast<juce::uint8>(random.nextInt(16) * 3)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int level = std::min(11, static_cast<int>(std::hypot(x - w * 0.6, y - h * 0.2) / 25.0));
            made.smooth.setPixelAt(x, y, juce::Colour(0xff101014u).brighter(0.04f * static_cast<float>(11 - level)));
        }
    made.picture = made.smooth.createCopy();
    juce::Graphics g(made.picture);
    g.setTiledImageFill(made.tile, 0, 0, 1.0f);
    g.fillAll();
    return made;
}

class PalettePictureTest : public ::testing::Test {
protected:
    void SetUp() override { look_tests::startGui(); }
    void TearDown() override { appearance::applyStudioTheme(true); }
};

TEST_F(PalettePictureTest, DrawsThePicturesPixelsUnderAnyClipAndScale) {
    // Both forms: one byte a pixel, and the glow's runs under the tile.
    const GlowUnderTile layers = glowUnderTile(301, 170);
    for (const bool layered : {false, true}) {
        const juce::Image original = layered ? layers.picture : noise(301, 170, 256);
        auto compact = layered ? ui::PalettePicture::ofLayers(original, layers.smooth, layers.tile)
                               : ui::PalettePicture::of(original);
        ASSERT_NE(compact, nullptr);
        if (!layered) {
            EXPECT_EQ(compact->colourCount(), 256);
        }
        EXPECT_EQ(differing(compact->picture(), original), 0);
        struct Case {
            float scale;
            juce::Point<int> origin;  // where the painting component sits in the target, in points
            juce::Rectangle<int> clip;  // in the component's points; empty: none
            juce::Image::PixelFormat target;
        };
        const Case cases[] = {
            {1.0f, {0, 0}, {}, juce::Image::ARGB},
            {1.0f, {0, 0}, {}, juce::Image::RGB},
            {1.0f, {7, 3}, {40, 33, 90, 61}, juce::Image::ARGB},  // a repaint across two bands
            {1.0f, {0, 0}, {0, 160, 301, 10}, juce::Image::ARGB},  // only the last, short band
            {2.0f, {0, 0}, {}, juce::Image::ARGB},
            {2.0f, {5, 9}, {13, 17, 51, 40}, juce::Image::ARGB},
            {1.5f, {2, 2}, {10, 11, 80, 50}, juce::Image::ARGB},
        };
        for (const auto& c : cases) {
            const int w = static_cast<int>(std::ceil((301.0f / c.scale + static_cast<float>(c.origin.x)) * c.scale)) + 4;
            const int h = static_cast<int>(std::ceil((170.0f / c.scale + static_cast<float>(c.origin.y)) * c.scale)) + 4;
            const auto paint = [&](const std::function<void(juce::Graphics&)>& draw) {
                juce::Image target(c.target, w, h, true, juce::SoftwareImageType());
                juce::Graphics g(target);
                g.fillAll(juce::Colours::hotpink);
                g.addTransform(juce::AffineTransform::scale(c.scale));
                g.setOrigin(c.origin);
                if (!c.clip.isEmpty()) g.reduceClipRegion(c.clip);
                draw(g);
                return target;
            };
            const juce::Image expected = paint([&](juce::Graphics& g) {
                g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
                g.drawImageTransformed(original, juce::AffineTransform::scale(1.0f / c.scale));
            });
            const juce::Image drawn = paint([&](juce::Graphics& g) { compact->draw(g, c.scale); });
            EXPECT_EQ(differing(drawn, expected), 0) << layered << " " << c.scale << " " << c.clip.toString();
        }
    }
}

// Counts the pictures drawn through the renderer.
class PictureRecorder final : public juce::LowLevelGraphicsSoftwareRenderer {
public:
    explicit PictureRecorder(const juce::Image& image) : LowLevelGraphicsSoftwareRenderer(image) {}
    void drawImage(const juce::Image& picture, const juce::AffineTransform& transform) override {
        ++pictures;
        LowLevelGraphicsSoftwareRenderer::drawImage(picture, transform);
    }
    int pictures = 0;
};

// Into a software renderer's image at full opacity the pixels are written
// straight, no picture of the form's own drawn through the renderer; faded
// (or into a context that takes no pixels) it draws what the picture would
// the way it would.
TEST_F(PalettePictureTest, WritesStraightIntoTheRenderersImageUnlessFaded) {
    const GlowUnderTile layers = glowUnderTile(240, 120);
    for (const bool layered : {false, true}) {
        const juce::Image original = layered ? layers.picture : noise(240, 120, 40);
        auto compact = layered ? ui::PalettePicture::ofLayers(original, layers.smooth, layers.tile)
                               : ui::PalettePicture::of(original);
        ASSERT_NE(compact, nullptr);
        for (const float opacity : {1.0f, 0.5f}) {
            const auto paint = [&](const std::function<void(juce::Graphics&)>& draw, int* pictures) {
                juce::Image target(juce::Image::ARGB, 260, 140, true, juce::SoftwareImageType());
                PictureRecorder recorder(target);
                {
                    juce::Graphics g(recorder);
                    g.fillAll(juce::Colours::hotpink);
                    g.setOrigin({6, 4});
                    g.reduceClipRegion(juce::Rectangle<int>(3, 2, 200, 100));
                    g.excludeClipRegion({50, 30, 20, 20});
                    g.setOpacity(opacity);
                    draw(g);
                }
                if (pictures != nullptr) *pictures = recorder.pictures;
                return target;
            };
            const juce::Image expected = paint(
                [&](juce::Graphics& g) {
                    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
                    g.drawImageTransformed(original, {});
                },
                nullptr);
            int pictures = -1;
            const juce::Image drawn = paint([&](juce::Graphics& g) { compact->draw(g, 1.0f); }, &pictures);
            EXPECT_EQ(differing(drawn, expected), 0) << opacity;
            if (opacity == 1.0f)
                EXPECT_EQ(pictures, 0) << "a picture drawn through the renderer";
            else
                EXPECT_GT(pictures, 0);
        }
    }
}

// A repaint of a small area (a window's animation) expands the part of the
// picture it draws, not the whole width of its rows.
TEST_F(PalettePictureTest, ARepaintExpandsOnlyThePartItDraws) {
    const juce::Image original = noise(1200, 300, 64);
    auto compact = ui::PalettePicture::of(original);
    ASSERT_NE(compact, nullptr);
    struct Case {
        float scale;
        juce::Rectangle<int> clip;  // in points
    };
    for (const Case& c : {Case{1.0f, {500, 100, 120, 40}}, Case{2.0f, {200, 40, 60, 20}}}) {
        juce::Image target(juce::Image::ARGB, 1200, 300, true, juce::SoftwareImageType());
        juce::Graphics g(target);
        g.addTransform(juce::AffineTransform::scale(c.scale));
        g.reduceClipRegion(c.clip);
        const long long before = ui::PalettePicture::pixelsDrawn();
        compact->draw(g, c.scale);
        const auto reach = [&](int side) { return static_cast<long long>(std::ceil(static_cast<float>(side) * c.scale)) + 2; };
        EXPECT_LE(ui::PalettePicture::pixelsDrawn() - before, reach(c.clip.getWidth()) * reach(c.clip.getHeight()))
            << "at " << c.scale;
    }
}

TEST_F(PalettePictureTest, OnlyOpaquePicturesOfAtMost256ColoursHaveThatForm) {
    EXPECT_EQ(ui::PalettePicture::of(noise(64, 40, 257)), nullptr);
    EXPECT_EQ(ui::PalettePicture::of(juce::Image()), nullptr);
    juce::Image clear(juce::Image::ARGB, 30, 20, true, juce::SoftwareImageType());
    EXPECT_EQ(ui::PalettePicture::of(clear), nullptr);
    const auto one = ui::PalettePicture::of(noise(30, 20, 1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->colourCount(), 1);
}

// A picture made of a smooth layer of few levels under a repeated tile is
// kept as the two, in a small part of one byte a pixel (the draws are the
// first test's); one whose pixels are not a function of the two is not.
TEST_F(PalettePictureTest, APictureOfAGlowUnderARepeatedTileIsKeptAsTheTwo) {
    const int w = 333, h = 190;
    const auto [picture, smooth, tile] = glowUnderTile(w, h);
    auto layered = ui::PalettePicture::ofLayers(picture, smooth, tile);
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(differing(layered->picture(), picture), 0);
    auto plain = ui::PalettePicture::of(picture);
    ASSERT_NE(plain, nullptr);
    EXPECT_LT(layered->bytesHeld() * 4, plain->bytesHeld());
    // One pixel that is not its level's and place's colour.
    juce::Image other = picture.createCopy();
    other.setPixelAt(101, 99, juce::Colours::red);
    EXPECT_EQ(ui::PalettePicture::ofLayers(other, smooth, tile), nullptr);
    // A layer of its own size only.
    EXPECT_EQ(ui::PalettePicture::ofLayers(picture, smooth.getClippedImage({0, 0, w - 1, h}), tile), nullptr);
}

// The backdrop as the paint finds it in both themes, at one and two device
// pixels a point: its colours are few enough for the form, and a paint
// from the form, whole or a part repainted, and made ahead or by the paint,
// has the pixels of the backdrop kept as the picture it was made as.
TEST_F(PalettePictureTest, TheBackdropPaintedFromItsFormIsTheBackdropMade) {
    const int w = 520, h = 330;
    const juce::Rectangle<int> part{101, 47, 230, 90};
    for (const bool dark : {true, false})
        for (const float scale : {1.0f, 2.0f}) {
            appearance::applyStudioTheme(dark);
            const auto painted = [&](juce::Rectangle<int> clip) {
                juce::Image image(juce::Image::ARGB, juce::roundToInt(w * scale), juce::roundToInt(h * scale), true,
                                  juce::SoftwareImageType());
                juce::Graphics g(image);
                g.fillAll(juce::Colours::hotpink);
                g.addTransform(juce::AffineTransform::scale(scale));
                if (!clip.isEmpty()) g.reduceClipRegion(clip);
                ui::paintBackdrop(g, {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)});
                return image;
            };
            ui::keepBackdropsCompact(false);
            ui::forgetBackdrops();
            const juce::Image whole = painted({}), wholePart = painted(part);
            const std::size_t pictureBytes = ui::backdropBytesKept();
            ui::keepBackdropsCompact(true);
            ui::forgetBackdrops();
            EXPECT_EQ(differing(painted({}), whole), 0) << dark << scale;
            EXPECT_EQ(differing(painted(part), wholePart), 0) << dark << scale;
            // Where a point is a device pixel, runs of the glow's levels and
            // the grain's tile once; else one byte a pixel and a band of rows,
            // where the picture had three.
            EXPECT_LT(ui::backdropBytesKept() * (scale == 1.0f ? 8 : 2), pictureBytes) << dark << scale;
            // The same made from the parts' road on a background thread.
            ui::forgetBackdrops();
            ui::prepareBackdrop(w, h, scale);
            ASSERT_TRUE(look_tests::pumpUntil([&] { return ui::backdropReadyAhead(w, h, scale); }));
            EXPECT_EQ(differing(painted({}), whole), 0) << dark << scale;
        }
    ui::forgetBackdrops();
}

}  // namespace
