// The sign-in console's help card in each phase of the help flow, rendered
// at the console's two card widths in both themes and both languages, saved
// as PNG files in build/renders/ for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/look/language.h"
#include "app/look/look_and_feel.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/support/help_card.h"
#include "support/temp_machine.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/support/help_test_support.h"
#include "tests/app/look/layout_checks.h"
#include "tests/app/look/render_files.h"

namespace help_testing {
namespace {

using Case = look_tests::ThemeCase;

// Each of the four theme and language pairs runs the test once, and shoot renders two widths, so
// every phase yields eight pictures. Theme and language are global state: SetUp sets them before
// any card is built and TearDown puts back one fixed choice for the tests that follow.
class HelpCardRenders : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        look_tests::useThemeCase(GetParam());
    }
    void TearDown() override {
        // The theme is switched first, so that the look and feel then takes over the colours of
        // the restored theme.
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
    }

    // The card built for the state at a card width, painted on the console's block.
    void shoot(const std::shared_ptr<ui::HelpState>& state, const std::string& what) {
        for (const int width : {440, 504}) {
            ui::HelpCard card(state);
            // The height of 10 is a placeholder: the real one can only be asked for once the card
            // is built.
            card.setSize(width, 10);
            card.build();
            // preferredHeight takes the width inside the margins: 440 - 24 = 416.
            card.setSize(width, card.preferredHeight(width - 24));
            // Leaves 24 pixels of the console's block on each side; a 440 wide card gives an image
            // 488 wide, with the origin moved to match.
            juce::Image image(juce::Image::ARGB, width + 48, card.getHeight() + 48, true);
            juce::Graphics g(image);
            g.fillAll(appearance::colours().block);
            g.setOrigin(24, 24);
            card.paintEntireComponent(g, false);
            // Phase, width and case all go into the file name, so no picture overwrites another. A
            // failed save leaves shoot only: the other width is skipped and the test goes on with
            // the next phase.
            ASSERT_TRUE(look_tests::saveRender(image, "help-card-" + what + "-" + std::to_string(width) + "-" + GetParam().name()));
            look_tests::expectShowsItsPage(card, image, what + " " + std::to_string(width), appearance::colours().block);
        }
    }

    Services services;
};

TEST_P(HelpCardRenders, EachPhase) {
    auto state = std::make_shared<ui::HelpState>();
    shoot(state, "before");

    // Holding the run keeps the state in its running phase, and the parts done are then set by
    // hand.
    services.record->holdRuns = true;
    state->startAllPlugins();
    state->sectionsDone = {"computer", "audio", "network"};
    shoot(state, "running");
    // Stopped before runs are released, so the held run cannot bring its own result into the
    // phases set by hand below.
    state->stop();
    services.record->holdRuns = false;

    state->phase = ui::HelpState::result;
    state->advice = {{tip(8), tip(6)}, false, {}};
    shoot(state, "result-tip");
    state->advice = {{}, true, {}};
    shoot(state, "result-partial");
    state->advice = {{}, false, {}};
    state->failedLink = "https://store.nexory.localtest/support";
    shoot(state, "result-link-failed");
}

INSTANTIATE_TEST_SUITE_P(Themes, HelpCardRenders,
                         ::testing::Values(Case{true, appearance::Language::french},
                                           Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::french},
                                           Case{false, appearance::Language::english}),
                         [](const auto& each) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the hyphens are replaced here.
                             auto name = each.param.name();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace help_testing
