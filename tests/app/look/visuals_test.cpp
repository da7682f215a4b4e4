// The generated visual around pictures of the wrong shape, the backdrop, and
// the promotion's end label.
#include <gtest/gtest.h>

#include "app/look/drawing.h"
#include "app/look/generated_visual.h"
#include "app/look/dates.h"
#include "app/look/language.h"
#include "app/look/promotion_label.h"
#include "app/look/text_lookup.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;

juce::Image picture(int w, int h, juce::Colour colour) {
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.fillAll(colour);
    return image;
}

// startGui runs before each test because images and drawing need the framework. Theme and language
// are global, so both are put back.
class VisualsTest : public ::testing::Test {
protected:
    void SetUp() override { look_tests::startGui(); }
    void TearDown() override {
        appearance::applyStudioTheme(true);
        appearance::currentLanguage = appearance::Language::french;
    }
};

TEST_F(VisualsTest, OnlyPicturesOfTheWrongShapeAreReplaced) {
    struct Row {
        int w, h;
        bool replaced;
    };
    // Width over height decides: 1.80, 1.72 and 2.05 are kept, 1.00 and 2.50 are replaced. The
    // exact bounds lie somewhere between and are not fixed here.
    for (const Row row : {Row{180, 100, false}, Row{172, 100, false}, Row{205, 100, false}, Row{100, 100, true},
                          Row{250, 100, true}}) {
        const auto shown = ui::framedVisual(picture(row.w, row.h, juce::Colours::red), true);
        // A replaced picture is known by its size: the visual has fixed dimensions, while a kept
        // picture still has its own.
        EXPECT_EQ(shown.getWidth() == ui::visualWidth && shown.getHeight() == ui::visualHeight, row.replaced) << row.w;
    }
    // With false as the second argument even a square picture comes back as it is.
    EXPECT_EQ(ui::framedVisual(picture(100, 100, juce::Colours::red), false).getWidth(), 100);
    // An empty picture or a width of zero gives an invalid image, so a caller has to test
    // isValid() before using the result.
    EXPECT_FALSE(ui::renderVisual(juce::Image(), 100, 100, true).isValid());
    EXPECT_FALSE(ui::renderVisual(picture(10, 10, juce::Colours::red), 0, 100, true).isValid());
}

TEST_F(VisualsTest, FourByThreePictureSitsCentredOnAGlowOfItsHue) {
    const auto visual = ui::renderVisual(picture(400, 300, juce::Colour(0xff2060e0)), 1170, 633, true);
    ASSERT_TRUE(visual.isValid());
    // 0.68 × 1170 wide, scaled down to 0.8 × 633 high, centred, raised by 1.2 % of the height.
    const float side = 0.8f * 633.0f;
    // At 0.68 × 1170 = 795.6 wide the picture would be 596.7 high, over the limit of 506.4, so the
    // height decides and the width becomes 675.2. The top is 63.3 − 7.6 = 55.7, and the checks
    // three pixels either side read rows 58 and 52.
    const float top = (633.0f - side) / 2.0f - 0.012f * 633.0f;
    EXPECT_EQ(visual.getPixelAt(585, 316), juce::Colour(0xff2060e0));
    EXPECT_EQ(visual.getPixelAt(585, static_cast<int>(top) + 3), juce::Colour(0xff2060e0));
    EXPECT_NE(visual.getPixelAt(585, static_cast<int>(top) - 3), juce::Colour(0xff2060e0));
    // The picture's left edge lies near x = 247, so this point shows backdrop only.
    const juce::Colour glow = visual.getPixelAt(200, 100);
    EXPECT_GT(glow.getBlue(), glow.getRed());  // in the picture's blue
    // The shadow darkens the backdrop below the picture.
    const int below = static_cast<int>(top + side) + 30;
    // Compares row 592, 30 pixels under the picture, with row 35, 20 pixels above it.
    EXPECT_LT(visual.getPixelAt(585, below).getBrightness(), visual.getPixelAt(585, static_cast<int>(top) - 20).getBrightness());
}

TEST_F(VisualsTest, VeryTallPictureStartsAtSevenAndAHalfPercent) {
    const auto visual = ui::renderVisual(picture(100, 400, juce::Colours::green), 1170, 633, true);
    // 0.075 × 633 is 47.5, cut to 47: row 49 must be picture and row 45 backdrop.
    const int top = static_cast<int>(0.075f * 633.0f);
    EXPECT_EQ(visual.getPixelAt(585, top + 2), juce::Colours::green);
    EXPECT_NE(visual.getPixelAt(585, top - 2), juce::Colours::green);
    EXPECT_EQ(visual.getPixelAt(585, 632), juce::Colours::green);  // runs past the bottom
}

// The window colour with a glow and grain over it; drawn again from what
// was made, in the theme of the moment.
TEST_F(VisualsTest, BackdropGlowsInTheDarkThemeOnly) {
    const auto painted = [](bool dark) {
        appearance::applyStudioTheme(dark);
        juce::Image image(juce::Image::ARGB, 400, 300, true);
        juce::Graphics g(image);
        ui::paintBackdrop(g, {0, 0, 400, 300});
        return image;
    };
    // How far the glow's corner lies above the window colour.
    const auto lift = [](const juce::Image& image) {
        // Reads the palette in force at the time of the call, so an image must be measured before
        // another theme is applied.
        const juce::Colour app = appearance::colours().app;
        // Adds up the differences of the three channels over 40 × 30 pixels; a plain fill in the
        // window colour gives 0.
        int sum = 0;
        for (int y = 50; y < 80; ++y)
            for (int x = 260; x < 300; ++x) {
                const juce::Colour p = image.getPixelAt(x, y);
                EXPECT_EQ(p.getAlpha(), 255);
                sum += std::abs(p.getRed() - app.getRed()) + std::abs(p.getGreen() - app.getGreen()) +
                       std::abs(p.getBlue() - app.getBlue());
            }
        return sum;
    };
    const juce::Image dark = painted(true);
    // Has to come before the light backdrop is painted, because painting it changes the theme that
    // lift compares with.
    const int darkLift = lift(dark);
    const int lightLift = lift(painted(false));
    EXPECT_GT(darkLift, lightLift * 4);
    // Painted again, and after the light theme, the dark backdrop is the same.
    const juce::Image again = painted(true);
    // A sparse grid of 9 rows by 10 columns is compared, 90 pixels in all.
    for (int y = 0; y < 300; y += 37)
        for (int x = 0; x < 400; x += 41) EXPECT_EQ(again.getPixelAt(x, y), dark.getPixelAt(x, y));
}

// A backdrop made ahead on a background thread is the one a paint makes, in
// both themes; one made for another theme is left and the paint draws its own.
TEST_F(VisualsTest, ABackdropMadeAheadIsTheBackdropThePaintMakes) {
    const auto painted = [] {
        juce::Image image(juce::Image::ARGB, 640, 420, true);
        juce::Graphics g(image);
        ui::paintBackdrop(g, {0, 0, 640, 420});
        return image;
    };
    // Counts unequal pixels. Both images must have the same size, since b is read at a's
    // coordinates.
    const auto differing = [](const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x) n += a.getPixelAt(x, y) != b.getPixelAt(x, y);
        return n;
    };
    // Empties the store first, so that what becomes ready is the backdrop asked for here. The
    // theme is set before the request, as a backdrop belongs to one theme. False means that it was
    // not ready in time.
    const auto madeAhead = [](bool dark) {
        ui::forgetBackdrops();
        appearance::applyStudioTheme(dark);
        ui::prepareBackdrop(640, 420, 1.0f);
        return look_tests::pumpUntil([] { return ui::backdropReadyAhead(640, 420, 1.0f); });
    };
    for (const bool dark : {true, false}) {
        appearance::applyStudioTheme(dark);
        ui::forgetBackdrops();
        // Nothing is stored or asked for at this point, so this paint has to make its own backdrop
        // and serves as the reference.
        const juce::Image own = painted();
        ASSERT_TRUE(madeAhead(dark)) << dark;
        const int taken = ui::backdropsTakenAhead();
        EXPECT_EQ(differing(painted(), own), 0) << dark;
        // Equal pixels alone would also result if the paint had drawn its own backdrop; the
        // counter shows that the prepared one was used. It is a running total, so only the
        // difference counts.
        EXPECT_EQ(ui::backdropsTakenAhead(), taken + 1) << dark;
    }
    appearance::applyStudioTheme(true);
    ui::forgetBackdrops();
    const juce::Image dark = painted();
    ASSERT_TRUE(madeAhead(false));
    appearance::applyStudioTheme(true);
    const int taken = ui::backdropsTakenAhead();
    EXPECT_EQ(differing(painted(), dark), 0);
    // The light backdrop was ready, but the theme is dark again by the time of the paint: the
    // counter must stand still.
    EXPECT_EQ(ui::backdropsTakenAhead(), taken);
    ui::forgetBackdrops();
}

TEST_F(VisualsTest, CardsAndFramedPicturesTakeTheirTokens) {
    const auto& c = appearance::colours();
    const auto painted = [](const std::function<void(juce::Graphics&)>& paint) {
        juce::Image image(juce::Image::ARGB, 100, 60, true);
        juce::Graphics g(image);
        paint(g);
        return image;
    };
    const auto card = painted([](juce::Graphics& g) { ui::paintCard(g, {0, 0, 100, 60}, 8.0f, false); });
    const auto lit = painted([](juce::Graphics& g) { ui::paintCard(g, {0, 0, 100, 60}, 8.0f, true); });
    EXPECT_EQ(card.getPixelAt(50, 30), c.block);
    // Allows 3 steps per colour channel for rounding and smoothed edges, but no difference in
    // alpha.
    const auto close = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
               std::abs(a.getBlue() - b.getBlue()) <= 3 && a.getAlpha() == b.getAlpha();
    };
    // The line is translucent and lies over the card's own fill. In the dark palette F6F1E2 at
    // 40/255 over 1D1D1E gives about (63, 62, 61).
    EXPECT_TRUE(close(card.getPixelAt(50, 0), c.block.overlaidWith(c.blockLine)));
    EXPECT_TRUE(close(lit.getPixelAt(50, 0), c.block.overlaidWith(c.accentLine)));

    const auto empty = painted([](juce::Graphics& g) { ui::paintFramedImage(g, {}, {0, 0, 100, 60}, 8.0f); });
    // Without a picture the frame is filled with the placeholder colour instead of being left
    // empty.
    EXPECT_EQ(empty.getPixelAt(50, 30), c.placeholder);
    EXPECT_EQ(empty.getPixelAt(0, 0).getAlpha(), 0);  // outside the rounded corner
    const auto framed = painted([](juce::Graphics& g) {
        ui::paintFramedImage(g, picture(50, 10, juce::Colours::red), {0, 0, 100, 60}, 8.0f);
    });
    EXPECT_EQ(framed.getPixelAt(50, 30), juce::Colours::red);  // cropped to fill, not letterboxed
    // Fitted whole, the 50 × 10 picture would be 100 × 20 and cover rows 20 to 39 only. Red in row
    // 5 shows that it was enlarged to 300 × 60 and cut at the sides.
    EXPECT_EQ(framed.getPixelAt(50, 5), juce::Colours::red);
}

TEST_F(VisualsTest, PromotionLabelJoinsItsParts) {
    // juce::Time counts months from 0, so this is 14 March.
    const juce::Time end(2026, 2, 14, 12, 0);
    for (auto language : {appearance::Language::french, appearance::Language::english}) {
        appearance::currentLanguage = language;
        const auto date = ui::dayMonthText(end);
        // Without a discount the label opens with the date, so it takes a text of its own. After a
        // discount another text follows the dot, and on the last day the date gives way to a fixed
        // text.
        EXPECT_EQ(ui::productDateLabel(false, {}, end), ui::textWith(ui::Text::promoUntilFirst, {{"date", date}}));
        EXPECT_EQ(ui::productDateLabel(false, "-30 %", end),
                  "-30 %" + juce::String::fromUTF8(" · ") + ui::textWith(ui::Text::promoUntil, {{"date", date}}));
        EXPECT_EQ(ui::productDateLabel(true, "-30 %", end),
                  "-30 %" + juce::String::fromUTF8(" · ") + ui::text(ui::Text::promoLastDay));
        EXPECT_EQ(ui::productDateLabel(true, {}, end), ui::text(ui::Text::promoLastDay));
    }
    appearance::currentLanguage = appearance::Language::english;
    // The checks above compare with the same text table the label uses; this one pins the actual
    // English wording.
    EXPECT_TRUE(ui::productDateLabel(false, {}, end).startsWith("Until "));
}

}  // namespace
