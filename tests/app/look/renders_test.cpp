// The shared components rendered at their sizes in both themes and both
// languages, saved as PNG sheets in build/renders/ for a person to look at,
// with pixels sampled where the painters put their colours.
#include <gtest/gtest.h>

#include "app/look/actions_menu.h"
#include "app/look/controls.h"
#include "app/look/drawing.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/language.h"
#include "app/look/shadow.h"
#include "app/look/shapes.h"
#include "app/look/spinner.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/toast.h"
#include "app/look/widths.h"
#include "gui_environment.h"
#include "support/temp_machine.h"
#include "tests/app/look/render_files.h"
#include "tests/app/look/theme_cases.h"

namespace {
using namespace torva::nexory;
namespace ts = testing_support;

// The tolerance is inclusive and applies to each channel, alpha too: at 3, a red of 100 matches
// 103 but not 104. Returning an AssertionResult makes a failed check print both colours.
testing::AssertionResult near(juce::Colour a, juce::Colour b, int tolerance = 3) {
    const auto d = [](int x, int y) { return std::abs(x - y); };
    if (d(a.getAlpha(), b.getAlpha()) <= tolerance && d(a.getRed(), b.getRed()) <= tolerance &&
        d(a.getGreen(), b.getGreen()) <= tolerance && d(a.getBlue(), b.getBlue()) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a.toDisplayString(true) << " is not " << b.toDisplayString(true);
}

// The colour a fill of `over` gives on an opaque `base`.
juce::Colour on(juce::Colour base, juce::Colour over) { return base.overlaidWith(over); }

using Case = look_tests::ThemeCase;

// Each test runs once per theme and language and draws on a sheet of its own. Pixels are sampled
// from the separate component images, so where a component lands on the sheet has no effect on the
// checks.
class RendersTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // The theme must be in use before the page colour is read for the sheet's background.
        look_tests::useThemeCase(GetParam());
        sheet = juce::Image(juce::Image::ARGB, 1000, 760, true);
        juce::Graphics g(sheet);
        g.fillAll(appearance::colours().app);
    }
    void TearDown() override {
        // Theme and language outlive the test, so they are put back for whatever runs next in the
        // same process.
        appearance::applyStudioTheme(true);
        appearance::currentLanguage = appearance::Language::french;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name carries a "/" and the case's suffix. Cutting there keeps saveRender from
        // taking the slash for a subfolder, and the case's own name is then added after a hyphen.
        // A sheet that cannot be written fails the test.
        ASSERT_TRUE(look_tests::saveRender(sheet, test.substr(0, test.find('/')) + "-" + GetParam().name()));
    }

    // Paints the component on the page colour and puts it on the sheet at (x, y).
    juce::Image render(juce::Component& c, int x, int y) {
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        {
            // The context ends with this block, so the painting is finished before the image is
            // copied to the sheet and sampled.
            juce::Graphics g(image);
            g.fillAll(appearance::colours().app);
            c.paintEntireComponent(g, false);
        }
        juce::Graphics(sheet).drawImageAt(image, x, y);
        return image;
    }

    juce::Image sheet;
};

TEST_P(RendersTest, ButtonsInEachState) {
    const auto& c = appearance::colours();
    const int h = appearance::metrics().buttonHeight;
    const juce::String install = ui::text(ui::Text::cardInstall);
    const juce::String later = ui::text(ui::Text::commonCancel);
    // Written out per theme instead of read from the palette, so a change of the primary colour
    // shows up here as a failure.
    const juce::Colour primaryBase(GetParam().dark ? 0xffffc533u : 0xff161615u);
    int y = 20;
    for (auto state : {juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown}) {
        auto primary = ui::action(install, ui::Style::primary, [] {}, ui::icons::arrowRight, 14.0f);
        primary->setSize(ui::buttonWidth(install, true, 14.0f), h);
        primary->setState(state);
        const auto image = render(*primary, 20, y);
        // The hover and pressed shades are worked out from the base, so the three states share one
        // source colour.
        const juce::Colour expected = state == juce::Button::buttonNormal ? primaryBase
                                      : state == juce::Button::buttonOver  ? primaryBase.brighter(0.1f)
                                                                           : primaryBase.darker(0.15f);
        EXPECT_TRUE(near(image.getPixelAt(4, h / 2), expected)) << state;
        // The lower right corner is cut: the page shows through.
        EXPECT_TRUE(near(image.getPixelAt(image.getWidth() - 2, h - 2), c.app));

        auto secondary = ui::action(later, ui::Style::secondary, [] {}, nullptr, 14.0f);
        secondary->setSize(ui::buttonWidth(later, false, 14.0f), h);
        secondary->setState(state);
        const auto second = render(*secondary, 260, y);
        const juce::Colour fill = state == juce::Button::buttonNormal ? c.button
                                  : state == juce::Button::buttonOver  ? c.buttonHover
                                                                       : c.button.darker(0.2f);
        // The fill may be translucent, so the expected pixel is the fill laid over the page, not
        // the palette entry itself.
        EXPECT_TRUE(near(second.getPixelAt(4, h / 2), on(c.app, fill))) << state;
        y += h + 12;
    }
    auto disabled = ui::action(install, ui::Style::primary, [] {}, nullptr, 14.0f);
    disabled->setSize(ui::buttonWidth(install, false, 14.0f), h);
    disabled->setEnabled(false);
    const auto faint = render(*disabled, 20, y);
    // A disabled button lets the page through its fill: at 0.45 opacity, black over a white page
    // would give about 140 in each channel (255 × 0.55).
    EXPECT_TRUE(near(faint.getPixelAt(4, h / 2), on(c.app, primaryBase.withAlpha(0.45f))));

    // The chips hold this by reference through their callback, so it has to outlive them.
    bool selected = true;
    int x = 20;
    y += h + 20;
    for (bool soft : {false, true}) {
        auto chip = ui::chip(ui::text(ui::Text::commonAll), [&selected] { return selected; }, [] {}, 14.0f, soft);
        // The chip's name serves as its label when measuring, so the width follows the language in
        // use.
        chip->setSize(ui::chipWidth(chip->getName(), false, 14.0f), 34);
        const auto image = render(*chip, x, y);
        EXPECT_TRUE(near(image.getPixelAt(3, 17), on(c.app, soft ? c.accentSoft : c.accent)));
        x += chip->getWidth() + 12;
    }
    // From here down the controls are drawn on the sheet for the eye only; no pixel of theirs is
    // checked.
    auto plain = ui::chip(ui::text(ui::Text::pluginsReset), {}, [] {}, 14.0f, false);
    plain->setSize(ui::chipWidth(plain->getName(), false, 14.0f), 34);
    render(*plain, x, y);
    auto back = ui::backLink(ui::text(ui::Text::commonClose), [] {});
    back->setSize(160, 30);
    render(*back, x + plain->getWidth() + 20, y);
    // The arrow the build adds to the faces, in a sort chip.
    auto sort = ui::chip(ui::text(ui::Text::pluginsSortAsc), {}, [] {}, 14.0f, false);
    sort->setSize(ui::chipWidth(sort->getName(), false, 14.0f), 34);
    render(*sort, 20, y + 50);
}

TEST_P(RendersTest, ArmedRemovalMenuOverItsAnchor) {
    const auto& c = appearance::colours();
    juce::Component page;
    page.setSize(480, 260);
    ui::ActionsMenu menu("Sonwick", [] {}, [] {});
    page.addAndMakeVisible(menu);
    // The menu covers the page from its origin, so the panel's and button's positions can be used
    // directly as pixel positions in the page's image.
    menu.setBounds(page.getLocalBounds());
    menu.placeNear({400, 30, 30, 30}, false, false);
    // Arming comes before the render because the button's error colour, checked below, belongs to
    // the armed state.
    menu.arm();
    const auto image = render(page, 480, 20);
    const auto panel = menu.panelArea();
    EXPECT_EQ(panel.getRight(), 400 - 4);  // beside its anchor
    EXPECT_TRUE(near(image.getPixelAt(panel.getX() + 4, panel.getBottom() - 14), c.field));  // the panel
    const auto button = menu.mainButton().getBounds();
    // The button lies on the panel, so its soft red is laid over the field colour, not over the
    // page.
    EXPECT_TRUE(near(image.getPixelAt(button.getX() + 3, button.getCentreY()), on(c.field, c.errorSoft), 4));
    // The panel's own lower right corner is cut.
    EXPECT_FALSE(near(image.getPixelAt(panel.getRight() - 2, panel.getBottom() - 2), c.field, 8));
    // With a tolerance of 0, a difference of a single step in one channel is enough to show that
    // the shadow reaches 8 pixels below the panel.
    EXPECT_FALSE(near(image.getPixelAt(panel.getCentreX(), panel.getBottom() + 8), c.app, 0));  // its shadow
}

TEST_P(RendersTest, ToastAndSpinner) {
    const auto& c = appearance::colours();
    juce::Component frame;
    frame.setSize(480, 140);
    ui::Toast toast;
    // The toast is added hidden, and its bounds are read only after show, which is what places and
    // reveals it.
    frame.addChildComponent(toast);
    toast.show(ui::text(ui::Text::commonCopied), 2800, 14.0f);
    const auto image = render(frame, 480, 300);
    const auto t = toast.getBounds();
    EXPECT_EQ(t.getY(), 140 - 70);
    EXPECT_EQ(t.getHeight(), 44);
    // The toast swaps the usual roles: a text colour fills it and the page colour writes on it.
    EXPECT_TRUE(near(image.getPixelAt(t.getX() + 8, t.getCentreY()), c.text2));
    bool sawText = false;
    // Where the letters fall depends on the language, so the middle row is searched for a pixel of
    // the text's colour. The wide tolerance of 40 accepts antialiased edges.
    for (int x = t.getX() + 16; x < t.getRight() - 16; ++x)
        sawText = sawText || near(image.getPixelAt(x, t.getCentreY()), c.app, 40);
    EXPECT_TRUE(sawText);

    ui::Spinner spinner;
    spinner.setSize(40, 40);
    const auto ring = render(spinner, 480, 460);
    // The arc runs a quarter turn clockwise from the top; the rest is the ring.
    EXPECT_TRUE(near(ring.getPixelAt(20 + 12, 20 - 12), c.accent, 20));
    // Both samples sit about 17 pixels from the centre (20, 20): this one straight to the left,
    // the one before at (32, 8), halfway along the arc's quarter turn.
    EXPECT_TRUE(near(ring.getPixelAt(3, 20), on(c.app, c.ring), 20));
    spinner.angle = juce::MathConstants<float>::pi;
    const auto turned = render(spinner, 540, 460);
    // Half a turn carries the arc's middle from (32, 8) to the opposite point (8, 32).
    EXPECT_TRUE(near(turned.getPixelAt(20 - 12, 20 + 12), c.accent, 20));
}

// The longest notices the shell says, at its narrowest window and the size
// the shell and the panel show them: each toast holds its whole text.
TEST_P(RendersTest, LongNoticesFitTheNarrowestWindow) {
    const juce::String notices[] = {
        ui::textWith(ui::Text::loginSignedInAs, {{"email", "marguerite.delacroix-beaumont@example.test"}}),
        ui::text(ui::Text::installerRequestNameHeld)};
    const float size = 10.0f;
    int y = 20;
    for (const auto& message : notices) {
        juce::Component frame;
        frame.setSize(840, 80);
        ui::Toast toast;
        frame.addChildComponent(toast);
        toast.show(message, 2800, size);
        // The text's width is cut to whole pixels before the 44 of padding is added: a text 350.6
        // wide needs 394. A toast narrowed to fit its window would miss this equality.
        const int needed = static_cast<int>(ui::textWidth(ui::proseFont(2, size), message)) + 44;
        EXPECT_EQ(toast.getWidth(), needed) << message;
        EXPECT_LE(toast.getRight(), 840 - 40);
        juce::Image image(juce::Image::ARGB, 840, 80, true);
        {
            juce::Graphics g(image);
            g.fillAll(appearance::colours().app);
            frame.paintEntireComponent(g, false);
        }
        // Only rows 10 to 69 of the frame are kept. A toast starts 70 above its frame's bottom, so
        // at 10 in a frame of 80, and its 44 pixels of height fit in the strip. Strips 60 high at
        // steps of 70 do not overlap.
        juce::Graphics(sheet).drawImageAt(image.getClippedImage({0, 10, 840, 60}), 20, y);
        y += 70;
    }
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, RendersTest,
                         ::testing::Values(Case{true, appearance::Language::french}, Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::french},
                                           Case{false, appearance::Language::english}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             auto n = param.param.name();
                             // GoogleTest accepts only letters, digits and underscores in a case's
                             // name, so the hyphens are replaced here; the saved sheet's file name
                             // keeps them.
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
