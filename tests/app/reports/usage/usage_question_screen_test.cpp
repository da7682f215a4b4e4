// The usage question screen: its layout numbers at the sizes that change
// it, the emphasis markup, what screen readers get, answering once, and
// renders in both themes and both languages (build/renders/usage-question-*).
#include "app/reports/usage/usage_question_screen.h"

#include <gtest/gtest.h>

#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/look/render_files.h"
#include "tests/app/look/theme_cases.h"

namespace {

using namespace torva::nexory;
using ui::UsageQuestionScreen;

// Builds the question screen at chosen sizes and checks its geometry, its markup handling, its
// speech and its one-answer rule, then paints it and samples pixels. Screen owns the component and
// records what its two callbacks report, so a test acts on the component and reads the result from
// the struct. Geometry tests read layout() right after the size is set, with no message loop in
// between. The render suite switches theme and language for each case and restores them
// afterwards, because both are shared by the whole process.
std::vector<ui::UsageQuestionPlugin> rows(int n) {
    // Six names are available, so n must not go above 6.
    const char* names[] = {"Orbit Verb", "Tape Halo", "Glass Comp", "Dust Delay", "Sixth", "Seventh"};
    std::vector<ui::UsageQuestionPlugin> list;
    // The second plug-in has an empty maker. The path ends in the index, and the render tests rely
    // on that: their cover function answers only "/covers/0", the first row.
    for (int i = 0; i < n; ++i) list.push_back({names[i], i == 1 ? "" : "Studio Torva", "/covers/" + juce::String(i)});
    return list;
}

// The callbacks capture this, so a Screen has to stay where it was built.
struct Screen {
    explicit Screen(int n, int w, int h, UsageQuestionScreen::Covers covers = {}, bool large = false)
        : screen(large, rows(n), std::move(covers), [this](bool yes) { answers.push_back(yes); }, [this] { ++privacy; }) {
        screen.setSize(w, h);
    }
    // Declared before the component, so the list and the counter exist before the callbacks that
    // write to them and outlive the component at destruction.
    std::vector<bool> answers;
    int privacy = 0;
    UsageQuestionScreen screen;
};

class UsageQuestionTest : public ::testing::Test {
protected:
    // JUCE components need its message manager, so the GUI is started before a test body builds a
    // Screen.
    void SetUp() override { look_tests::startGui(); }
};

// Sizes are taken one pixel either side of each limit: 1099 and 1100 wide at a height of 800, then
// 549 high at an ample width.
TEST_F(UsageQuestionTest, TheProductColumnNeedsElevenHundredByFiveHundredFifty) {
    Screen narrow(4, 1099, 800);
    const auto& n = narrow.screen.layout();
    EXPECT_FALSE(n.productColumn);
    EXPECT_EQ(n.x0, 40.0f);
    EXPECT_EQ(n.scale, 1.0f);
    EXPECT_EQ(n.contentWidth, 620.0f);
    // Four plug-ins were passed in, yet no row is laid out without the column.
    EXPECT_TRUE(n.rows.empty());

    Screen wide(4, 1100, 800);
    const auto& w = wide.screen.layout();
    EXPECT_TRUE(w.productColumn);
    // Rounded to the nearest pixel; cutting the fraction off would give 100.
    EXPECT_EQ(w.x0, 101.0f);  // 1100 × 132 / 1440 = 100.83
    // 1100 - 101 - 462 leaves 537 for the text.
    EXPECT_FLOAT_EQ(w.contentWidth, 1100.0f - 101.0f - 0.42f * 1100.0f);
    ASSERT_EQ(w.rows.size(), 4u);
    EXPECT_EQ(w.rows[0].getX(), 672.0f);  // 1100 × 880 / 1440 = 672.2
    // 672 + 388 = 1060, which leaves 40 to the right edge.
    EXPECT_EQ(w.rows[0].getWidth(), 388.0f);
    // A step of 110 with rows 92 high leaves 18 between two rows.
    EXPECT_EQ(w.rows[1].getY() - w.rows[0].getY(), 110.0f);
    EXPECT_EQ(w.rows[0].getHeight(), 92.0f);

    // Wide enough for the column but one pixel too low: the height alone removes it and brings the
    // scale down to 0.8.
    Screen low(4, 1400, 549);
    const auto& l = low.screen.layout();
    EXPECT_EQ(l.scale, 0.8f);
    EXPECT_FALSE(l.productColumn);
    // Here the width alone brings the smaller scale, since 700 is high enough. With no plug-ins
    // the ready line takes no height.
    Screen small(0, 899, 700);
    EXPECT_EQ(small.screen.layout().scale, 0.8f);
    EXPECT_EQ(small.screen.layout().ready.getHeight(), 0.0f);
}

TEST_F(UsageQuestionTest, BlocksFollowEachOtherWithTheirGapsAndTheButtonsShareTheRow) {
    Screen s(1, 1440, 900);
    const auto& l = s.screen.layout();
    EXPECT_EQ(l.ready.getHeight(), 24.0f);
    // Room enough: the gaps keep their full size.
    EXPECT_FLOAT_EQ(l.title.getY() - l.ready.getBottom(), 22.0f);
    EXPECT_FLOAT_EQ(l.lead.getY() - l.title.getBottom(), 22.0f);
    EXPECT_FLOAT_EQ(l.detail.getY() - l.lead.getBottom(), 12.0f);
    EXPECT_FLOAT_EQ(l.without.getY() - l.detail.getBottom(), 22.0f);
    EXPECT_FLOAT_EQ(l.buttons.getY() - l.without.getBottom(), 34.0f);
    EXPECT_FLOAT_EQ(l.changeMind.getY() - l.buttons.getBottom(), 20.0f);
    EXPECT_FLOAT_EQ(l.privacy.getY() - l.changeMind.getBottom(), 8.0f);
    EXPECT_EQ(l.buttons.getWidth(), 460.0f);
    EXPECT_EQ(l.without.getWidth(), 600.0f);
    EXPECT_EQ(l.changeMind.getWidth(), 560.0f);
    // Two buttons of 224 with 12 between them make the 460 of the row: No starts at x0, Yes at x0
    // + 236, and 236 + 224 = 460.
    EXPECT_EQ(s.screen.noButton().getBounds(), juce::Rectangle<int>(static_cast<int>(l.x0), juce::roundToInt(l.buttons.getY()), 224, 48));
    EXPECT_EQ(s.screen.yesButton().getX(), static_cast<int>(l.x0) + 236);
    EXPECT_EQ(s.screen.yesButton().getRight(), static_cast<int>(l.buttons.getRight()));
    EXPECT_EQ(s.screen.privacyButton().getHeight(), 20);

    // One row sits on the middle of the question's column, at least 215 from the edges.
    ASSERT_EQ(l.rows.size(), 1u);
    // The middle runs from the top of the ready line to the bottom of the buttons; the two lines
    // under the buttons do not count. The floor of 215 wins when that middle lies higher up.
    const float middle = std::max(215.0f, (l.ready.getY() + l.buttons.getBottom()) / 2.0f);
    EXPECT_FLOAT_EQ(l.rows[0].getCentreY(), middle);

    // Too little height: every gap shrinks alike, never below a quarter.
    Screen tight(4, 1400, 560);
    const auto& t = tight.screen.layout();
    // The shrink factor is read back from one gap, 22 at full size, then compared with another, 34
    // at full size. If gaps shrank by a fixed amount instead of a ratio, the two would differ.
    const float k = (t.lead.getY() - t.title.getBottom()) / 22.0f;
    EXPECT_LT(k, 1.0f);
    EXPECT_GE(k, 0.25f);
    EXPECT_NEAR((t.buttons.getY() - t.without.getBottom()) / 34.0f, k, 1e-4);
    // At 300 high the factor stops at its floor, so the gap of 22 becomes 5.5.
    Screen squeezed(4, 1400, 300);
    EXPECT_NEAR((squeezed.screen.layout().lead.getY() - squeezed.screen.layout().title.getBottom()) / 22.0f, 0.25f, 1e-4);
}

// The screen cuts the list itself, both in what it stores and in what it lays out, so a caller may
// pass a longer one.
TEST_F(UsageQuestionTest, ShowsAtMostFourPlugins) {
    Screen s(6, 1440, 900);
    EXPECT_EQ(s.screen.plugins().size(), 4u);
    EXPECT_EQ(s.screen.layout().rows.size(), 4u);
}

TEST_F(UsageQuestionTest, EmphasisRunsAlternateAndAnUnmatchedMarkerEmphasisesTheRest) {
    const auto runs = ui::emphasisRuns("plain **bold** tail");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text, "bold");
    EXPECT_TRUE(runs[1].emphasised);
    EXPECT_FALSE(runs[2].emphasised);
    // The marker opens a run that nothing closes, so "after" is emphasised up to the end of the
    // text.
    const auto open = ui::emphasisRuns("before **after");
    ASSERT_EQ(open.size(), 2u);
    EXPECT_TRUE(open[1].emphasised);
    // Two markers in a row enclose nothing, and empty runs are left out, so only "x" remains.
    EXPECT_EQ(ui::emphasisRuns("****x").size(), 1u);
    EXPECT_EQ(ui::stripBoldMarkers("a **b** c"), "a b c");
}

TEST_F(UsageQuestionTest, ScreenReadersGetTheQuestionWithoutMarkers) {
    Screen s(2, 1440, 900);
    // The handler refers to the component, so it must not outlive s.
    auto handler = s.screen.createAccessibilityHandler();
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::dialogWindow);
    EXPECT_EQ(handler->getTitle(), ui::stripBoldMarkers(ui::text(ui::Text::usageTitle)));
    const juce::String description = handler->getHelp();
    EXPECT_FALSE(description.contains("**"));
    // The ready line and the lead are joined by one blank. They are compared as stored, which
    // works only while those two texts carry no markers themselves.
    EXPECT_TRUE(description.startsWith(ui::text(ui::Text::usageReadyMany) + " " + ui::text(ui::Text::usageLead)));
    EXPECT_TRUE(description.endsWith(ui::text(ui::Text::usageChangeMind)));
    // Without plug-ins the ready line is left out of the speech too, and the lead comes first.
    Screen none(0, 1440, 900);
    EXPECT_TRUE(none.screen.spokenDescription().startsWith(ui::text(ui::Text::usageLead)));
}

TEST_F(UsageQuestionTest, EscapeAnswersNoAndTheFirstAnswerIsTheOnlyOne) {
    Screen s(1, 1440, 900);
    // Returning false leaves the key to other handlers; only Escape is consumed here.
    EXPECT_FALSE(s.screen.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(s.screen.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // triggerClick posts its click as a message, so without the pump the Yes would not have
    // arrived before the check.
    s.screen.yesButton().triggerClick();
    look_tests::pump(20);
    s.screen.answer(true);
    // One element, false: the click on Yes and the direct call to answer(true) both came after
    // Escape and were dropped.
    EXPECT_EQ(s.answers, std::vector<bool>{false});
    // The once-only rule covers the answer, not the link, which still works afterwards.
    s.screen.privacyButton().triggerClick();
    look_tests::pump(20);
    EXPECT_EQ(s.privacy, 1);
}

using RenderCase = look_tests::ThemeCase;

class UsageQuestionRenders : public ::testing::TestWithParam<RenderCase> {
protected:
    void SetUp() override {
        look_tests::useThemeCase(GetParam());
    }
    void TearDown() override {
        // Theme and language are process-wide, so they go back to dark and French for the tests
        // that follow. The colours are applied after the theme so that the look picks up the
        // restored palette.
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
    }

    juce::Image render(UsageQuestionScreen& screen, const std::string& what) {
        juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        {
            // The inner scope ends the drawing before the image is saved or its pixels are read.
            juce::Graphics g(image);
            screen.paintEntireComponent(g, false);
        }
        // The case name is part of the file name, so the four cases do not overwrite each other's
        // pictures.
        EXPECT_TRUE(look_tests::saveRender(image, "usage-question-" + what + "-" + GetParam().name()));
        return image;
    }
};

juce::Image cover() {
    // 336 by 184 is twice the 168 by 92 of a row's picture. The gradient makes a painted cover
    // differ from the flat background and placeholder colours.
    juce::Image image(juce::Image::ARGB, 336, 184, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3b6cf0), 0, 0, juce::Colour(0xfff0a13b), 336, 184, false));
    g.fillAll();
    return image;
}

TEST_P(UsageQuestionRenders, AtTheSizesThatChangeTheLayout) {
    const auto& c = appearance::colours();
    // Every path but the first row's gets a null image, which is what brings up the placeholder.
    const auto covers = [](const juce::String& path) { return path == "/covers/0" ? cover() : juce::Image(); };
    {
        Screen wide(3, 1440, 900, covers);
        const auto image = render(wide.screen, "1440x900");
        const auto& l = wide.screen.layout();
        EXPECT_EQ(image.getPixelAt(5, 5), c.app);
        // The framed cover of the first row, the placeholder of the second.
        const auto first = l.rows[0];
        // 84 and 46 are half of 168 and 92, so the sample falls in the middle of the picture.
        EXPECT_NE(image.getPixelAt(static_cast<int>(first.getX()) + 84, static_cast<int>(first.getY()) + 46), c.app);
        const auto second = l.rows[1];
        EXPECT_EQ(image.getPixelAt(static_cast<int>(second.getX()) + 84, static_cast<int>(second.getY()) + 46), c.placeholder);
        // The answer buttons are filled with the button colour inside their ring.
        const auto yes = wide.screen.yesButton().getBounds();
        // Six pixels in from the corner is past the ring and still clear of the label.
        EXPECT_EQ(image.getPixelAt(yes.getX() + 6, yes.getY() + 6), c.button);
    }
    {
        Screen column(4, 1100, 800, covers);
        render(column.screen, "1100x800");
    }
    {
        Screen noColumn(4, 1099, 800, covers);
        render(noColumn.screen, "1099x800");
    }
    {
        Screen low(4, 880, 549, covers);
        render(low.screen, "880x549");
    }
    {
        // The first plug-in's picture alone, large, in the column.
        Screen large(3, 1440, 900, covers, true);
        const auto image = render(large.screen, "large-1440x900");
        const auto& l = large.screen.layout();
        EXPECT_TRUE(l.rows.empty());
        ASSERT_FALSE(l.largePicture.isEmpty());
        // More than 336 wide, so over twice the picture of a row.
        EXPECT_GT(l.largePicture.getWidth(), 168.0f * 2);
        const auto middle = l.largePicture.getCentre().toInt();
        // Neither placeholder nor background may show in the middle, which proves that the cover
        // itself was drawn.
        EXPECT_NE(image.getPixelAt(middle.x, middle.y), c.placeholder);
        EXPECT_NE(image.getPixelAt(middle.x, middle.y), c.app);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "dark-fr" becomes
// "darkFr". The last branch takes whatever is left: a fifth case needs its own branch, or its name
// would collide with lightEn.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, UsageQuestionRenders,
                         ::testing::Values(RenderCase{true, appearance::Language::french}, RenderCase{true, appearance::Language::english},
                                           RenderCase{false, appearance::Language::french}, RenderCase{false, appearance::Language::english}),
                         [](const auto& info) { return info.param.name() == "dark-fr"   ? std::string("darkFr")
                                                       : info.param.name() == "dark-en" ? std::string("darkEn")
                                                       : info.param.name() == "light-fr" ? std::string("lightFr")
                                                                                         : std::string("lightEn"); });

}  // namespace
