// The console's controls: which login buttons are primary and how their
// fills move, the method choice and its waiting state, and the appearance
// chooser's card bounds and choice.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/store/sign_in/login_action.h"
#include "app/store/sign_in/sign_in_options.h"
#include "app/store/settings/theme_choice.h"
#include "tests/app/look/gui_environment.h"

namespace {

using namespace torva::nexory;

// Kind 1 is primary by itself; kinds 0, 2 and 3 become so only through setConsolePrimary. Clearing
// the flag must therefore bring back the kind's own answer and not plain false, which is what the
// second comparison with kind == 1 holds.
TEST(LoginAction, BrowserSignInIsAlwaysPrimaryOthersOnlyWhenSet) {
    look_tests::startGui();
    for (int kind = 0; kind < 4; ++kind) {
        ui::LoginAction button(kind);
        EXPECT_EQ(button.primary(), kind == 1) << kind;
        ui::setConsolePrimary(button, true);
        EXPECT_TRUE(button.primary()) << kind;
        EXPECT_EQ(button.findColour(juce::TextButton::textColourOffId), appearance::colours().accentInk);
        ui::setConsolePrimary(button, false);
        EXPECT_EQ(button.primary(), kind == 1) << kind;
        EXPECT_EQ(button.findColour(juce::TextButton::textColourOnId), appearance::colours().text2);
    }
}

// Both formulas divide by 1 plus the amount. Brightening shrinks a channel's distance to 255:
// green 0xc5 is 197, 58 short, and 58 / 1.09 rounds to 53, giving 202, while red has no distance
// left and stays 255. Darkening shrinks the value itself: 22 / 1.08 rounds to 20. Alpha takes no
// part, so 0x80 comes through as it was.
TEST(LoginAction, HighlightBrightensAndPressDarkensEachChannel) {
    const juce::Colour fill(0xffffc533);
    const juce::Colour lit = ui::brightened(fill, 0.09f);
    EXPECT_EQ(lit.getRed(), 255);
    EXPECT_EQ(lit.getGreen(), 255 - static_cast<int>(std::lround((255 - 0xc5) / 1.09)));
    EXPECT_EQ(lit.getBlue(), 255 - static_cast<int>(std::lround((255 - 0x33) / 1.09)));
    const juce::Colour pressed = ui::darkened(juce::Colour(0x80161615), 0.08f);
    EXPECT_EQ(pressed.getRed(), static_cast<int>(std::lround(0x16 / 1.08)));
    EXPECT_EQ(pressed.getAlpha(), 0x80);
}

TEST(LoginAction, LinkStyleShowsNoBackgroundUntilHovered) {
    look_tests::startGui();
    ui::LoginAction link(3);
    link.setSize(200, 40);
    // Both images start cleared to transparent, so a non-zero alpha can only come from
    // paintButton.
    juce::Image plain(juce::Image::ARGB, 200, 40, true), hovered(juce::Image::ARGB, 200, 40, true);
    {
        // Each Graphics lives in a block of its own, so drawing has ended before the pixels are
        // read. Calling paintButton directly passes the hover flag by hand, with no mouse needed.
        juce::Graphics g(plain);
        link.paintButton(g, false, false);
    }
    {
        juce::Graphics g(hovered);
        link.paintButton(g, true, false);
    }
    // A corner pixel that the text never reaches.
    EXPECT_EQ(plain.getPixelAt(4, 20).getAlpha(), 0);
    EXPECT_EQ(hovered.getPixelAt(4, 20), appearance::colours().buttonHover);
}

TEST(SignInOptions, WaitingShowsOnlyTheTextAndCancel) {
    look_tests::startGui();
    ui::SignInOptions options;
    options.setSize(372, 168);
    std::vector<std::string> words;
    options.onChoose = [&](const std::string& w) { words.push_back(w); };
    options.setWaiting(false);
    EXPECT_TRUE(options.siteButton.isVisible() && options.emailButton.isVisible() && options.passwordButton.isVisible());
    EXPECT_FALSE(options.cancelButton.isVisible() || options.waitingText.isVisible());
    // The three buttons fill the height of 168 exactly: 50, a gap of 12, 50, a gap of 10, then 46.
    EXPECT_EQ(options.siteButton.getBounds(), juce::Rectangle<int>(0, 0, 372, 50));
    EXPECT_EQ(options.emailButton.getBounds(), juce::Rectangle<int>(0, 62, 372, 50));
    EXPECT_EQ(options.passwordButton.getBounds(), juce::Rectangle<int>(0, 122, 372, 46));
    // triggerClick only posts a message. These three clicks are still queued when setWaiting hides
    // the buttons below, and the one pump delivers them together with the cancel click, in the
    // order they were made.
    for (auto* b : {&options.siteButton, &options.emailButton, &options.passwordButton}) b->triggerClick();

    options.setWaiting(true);
    EXPECT_FALSE(options.siteButton.isVisible() || options.emailButton.isVisible() || options.passwordButton.isVisible());
    EXPECT_TRUE(options.cancelButton.isVisible() && options.waitingText.isVisible());
    EXPECT_EQ(options.waitingText.getText(), ui::text(ui::Text::loginSitePending));
    EXPECT_EQ(options.cancelButton.getBounds(), juce::Rectangle<int>(0, 100, 372, 50));
    options.cancelButton.triggerClick();
    look_tests::pump(20);
    EXPECT_EQ(words, (std::vector<std::string>{"site", "email-code", "password", "cancel"}));

    // The waiting text is smaller in a narrow column.
    EXPECT_FLOAT_EQ(options.waitingText.getFont().getHeightInPoints(), 16.5f);
    // Only the size changes here. setWaiting is not called again, so the resize itself has to pick
    // the smaller font.
    options.setSize(354, 168);
    EXPECT_FLOAT_EQ(options.waitingText.getFont().getHeightInPoints(), 14.0f);
}

// The pair is centred: 69 + 561 ends the first card at 630, a gap of 20 leads to 650, and the
// second ends at 1211, again 69 from the right edge.
TEST(ThemeChoice, CardBoundsFollowTheWindow) {
    const auto at1280 = ui::themeCardBounds(1280, 720);
    EXPECT_EQ(at1280[0], juce::Rectangle<int>(69, 192, 561, 411));
    EXPECT_EQ(at1280[1], juce::Rectangle<int>(650, 192, 561, 411));
    const auto wide = ui::themeCardBounds(2400, 1400);
    // Scaling 561 by 2400 / 1280 would give over 1050, so 600 shows that the width stops growing
    // with the window.
    EXPECT_EQ(wide[0].getWidth(), 600);
    // One side of 199 is enough to get empty bounds, whichever side it is.
    EXPECT_TRUE(ui::themeCardBounds(199, 720)[0].isEmpty());
    EXPECT_TRUE(ui::themeCardBounds(1280, 199)[1].isEmpty());
}

TEST(ThemeChoice, ACardChoosesItsPaletteAndThePaletteInForceStays) {
    look_tests::startGui();
    // Light is put in force first, so a constructor that left the palette of its dark preview
    // behind would be caught by the darkTheme check.
    appearance::applyStudioTheme(false);
    std::vector<bool> chosen;
    ui::ThemeChoice choice([&](bool dark) { chosen.push_back(dark); }, {});
    EXPECT_FALSE(appearance::darkTheme());  // the previews switched palettes and back
    choice.setSize(1280, 720);
    EXPECT_EQ(choice.card(0).getTitle(), ui::text(ui::Text::prefThemeLight));
    EXPECT_EQ(choice.card(1).getTitle(), ui::text(ui::Text::prefThemeDark));
    EXPECT_EQ(choice.hint(), ui::text(ui::Text::prefThemeHint));
    EXPECT_TRUE(choice.preview(0).isValid() && choice.preview(1).isValid());
    // The same corner pixel differs between the previews only if each was drawn in its own
    // palette.
    EXPECT_NE(choice.preview(0).getPixelAt(5, 5), choice.preview(1).getPixelAt(5, 5));
    // The dark card is clicked first, so the expected order true, false also ties card 1 to dark
    // and card 0 to light.
    choice.card(1).triggerClick();
    choice.card(0).triggerClick();
    look_tests::pump(20);
    EXPECT_EQ(chosen, (std::vector<bool>{true, false}));
    // The palette is shared by the whole process, so the light one must not stay in force for the
    // tests that run afterwards.
    appearance::applyStudioTheme(true);
}

}  // namespace
