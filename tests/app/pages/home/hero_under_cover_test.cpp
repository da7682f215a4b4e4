// The home page's hero painted with the slab and the glow left out under the
// floating cover's opaque face gives the pixels it gives with both drawn whole,
// at one, one and a half and two device pixels a point, in both themes and
// languages.
#include <gtest/gtest.h>

#include "app/pages/home/home_page.h"
#include "app/pages/home/hero_renders.h"
#include "tests/app/look/render_files.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/pages/catalogue_rig.h"
#include "tests/app/pages/home/home_case.h"

namespace {

using namespace torva::nexory;

// Paints the same laid-out home page twice at each scale, first with the cut under the cover
// switched off and then with it on, and compares the two images pixel by pixel. The fixture sets
// up a theme and language case and holds the rig and pictures the page draws from. The switch, the
// kept hero pictures, the language and the home states are shared by the whole process, so
// TearDown puts them back for the tests that follow. Two running totals of the area left out show
// that the cut really took place, since equal images alone would also result from no cut at all.
class HeroUnderCover : public ::testing::TestWithParam<look_tests::ThemeCase> {
protected:
    void SetUp() override {
        images = home_testing::setUpHomeCase(GetParam(), rig, {"aurelia-verb"});
    }
    void TearDown() override {
        ui::HomePage::setSlabLeftOutUnderCover(true);
        ui::HomePage::forgetHeroPictures();
        cards_testing::restoreLook();
        appearance::currentLanguage = appearance::Language::french;
        ui::homeTextsState(false) = {};
        ui::homeState(false) = {};
    }

    static juce::Image paintAt(ui::HomePage& page, float scale) {
        // The image has the page's size in device pixels and the transform scales the drawing to
        // match: 1440 points at 1.5 give 2160 pixels.
        juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(page.getWidth()) * scale),
                          juce::roundToInt(static_cast<float>(page.getHeight()) * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        // Filled with the app's background first, as the page is painted here without a parent
        // behind it.
        g.fillAll(appearance::colours().app);
        page.paintEntireComponent(g, false);
        return image;
    }
    // Both images must have the same size; they do, since each pair is painted from one page at
    // one scale.
    static int differing(const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x) n += a.getPixelAt(x, y) != b.getPixelAt(x, y);
        return n;
    }

    catalogue_testing::Rig rig;
    std::shared_ptr<ui::CatalogueImages> images;
};

TEST_P(HeroUnderCover, TheSlabLeftOutUnderTheCoverChangesNoPixel) {
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    // The first size gives arrange a height to work with; the second takes the height it returned.
    page.setSize(1440, page.arrange(1440));
    // Renders still being made ahead could change between the two paints, so they are waited for.
    ASSERT_TRUE(look_tests::pumpUntil([] { return ui::heroRendersDoneAhead(); }));
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        // Dropped for each scale, so no picture kept from the previous scale is used in this one.
        ui::HomePage::forgetHeroPictures();
        ui::HomePage::setSlabLeftOutUnderCover(false);
        // These totals keep growing from paint to paint, so only the difference from here counts.
        const std::int64_t before = ui::HomePage::slabAreaLeftOutUnderCover();
        const std::int64_t glowBefore = ui::HomePage::glowAreaLeftOutUnderCover();
        const juce::Image whole = paintAt(page, scale);
        // With the switch off the totals must not move, which proves that the reference image was
        // drawn whole.
        EXPECT_EQ(ui::HomePage::slabAreaLeftOutUnderCover(), before);
        EXPECT_EQ(ui::HomePage::glowAreaLeftOutUnderCover(), glowBefore);
        ui::HomePage::setSlabLeftOutUnderCover(true);
        const juce::Image cut = paintAt(page, scale);
        // Most of the cover's face: the face is several hundred points a side.
        EXPECT_GT(ui::HomePage::slabAreaLeftOutUnderCover() - before, 200 * 200);
        // More than 40,000, so a token strip cut at the edge would not pass.
        EXPECT_GT(ui::HomePage::glowAreaLeftOutUnderCover() - glowBefore, 200 * 200) << "the glow drawn under the face";
        EXPECT_EQ(differing(whole, cut), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, HeroUnderCover,
                         ::testing::Values(look_tests::ThemeCase{true, appearance::Language::french},
                                           look_tests::ThemeCase{false, appearance::Language::french},
                                           look_tests::ThemeCase{true, appearance::Language::english},
                                           look_tests::ThemeCase{false, appearance::Language::english}),
                         [](const ::testing::TestParamInfo<look_tests::ThemeCase>& param) {
                             std::string n = param.param.name();
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so the hyphens are replaced.
                             for (auto& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

}  // namespace
