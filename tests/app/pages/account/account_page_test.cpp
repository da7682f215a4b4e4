/*
 * Lays out the account page and its two rows at chosen widths and compares positions, insets and
 * heights with fixed numbers. A Rig supplies the actions and session behind the rows and counts
 * the sign-outs. Page layout works through globals: ui::pageViewportWidth is read by arrange,
 * which stores the width it settles on in ui::accountLayoutWidth for the rows. A row tested
 * without a page therefore needs accountLayoutWidth set before its own arrange. The progress line
 * is drawn into an image and measured by counting pixels.
 */
#include "app/pages/account/account_page.h"

#include <gtest/gtest.h>

#include "app/actions/page_metrics.h"
#include "app/look/tokens.h"
#include "app/pages/account/account_session_row.h"
#include "app/pages/account/preferences_row.h"
#include "tests/app/pages/pages_rig.h"

namespace {

using namespace torva::nexory;
using pages_testing::Rig;

// Sets the global viewport width for one block and puts 0 back on exit, so the cases further down
// run without a shell width.
struct ShellWidth {
    explicit ShellWidth(int width) { ui::pageViewportWidth = width; }
    ~ShellWidth() { ui::pageViewportWidth = 0; }
};

TEST(AccountPage, BreakpointsFollowTheShellsWidth) {
    Rig rig;
    ui::AccountPage page(rig.actions, rig.session, true);
    EXPECT_TRUE(page.migration);
    ASSERT_EQ(page.pageBlocks().size(), 2u);
    auto* preferences = dynamic_cast<ui::AccountPreferencesRow*>(page.pageBlocks()[0].get());
    auto* sessionRow = dynamic_cast<ui::AccountSessionRow*>(page.pageBlocks()[1].get());
    ASSERT_NE(preferences, nullptr);
    ASSERT_NE(sessionRow, nullptr);
    EXPECT_FALSE(preferences->compact);

    {
        // The shell is 30 wider than the 900 given to arrange, a gap small enough to be put down
        // to a scroll bar, so breakpoints use 930.
        ShellWidth shell(930);  // a scroll bar took 30
        page.arrange(900);
        EXPECT_EQ(ui::accountLayoutWidth, 930.0f);
    }
    {
        // A gap of 41 is too large for that, and arrange falls back to its own 900.
        ShellWidth shell(941);
        page.arrange(900);
        EXPECT_EQ(ui::accountLayoutWidth, 900.0f);
    }

    // Widths sit one pixel either side of each breakpoint: the left column goes from 118 to 200
    // between 1000 and 1001, and both insets grow by 10 between 1499 and 1500.
    const struct {
        int width;
        float left;
        float sessionInset;
        float preferencesInset;
    } cases[] = {{1000, 118.0f, 16.0f, 4.0f}, {1001, 200.0f, 16.0f, 4.0f}, {1499, 200.0f, 16.0f, 4.0f},
                 {1500, 200.0f, 26.0f, 14.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        page.setSize(c.width, 100);
        page.arrange(c.width);
        EXPECT_EQ(sessionRow->left, c.left);
        EXPECT_EQ(sessionRow->inset, c.sessionInset);
        EXPECT_EQ(preferences->inset, c.preferencesInset);
        // The inset feeds the height: 57 + 16 = 73 below 1500, 57 + 26 = 83 from there on.
        EXPECT_EQ(sessionRow->getHeight(), static_cast<int>(57.0f + c.sessionInset));
        EXPECT_EQ(preferences->titleHeight(), c.width >= 1500 ? 56.0f : 40.0f);
    }
}

TEST(AccountPage, RowsStartAtTheMarginAndReachPastTheColumn) {
    Rig rig;
    ui::AccountPage page(rig.actions, rig.session, true);
    const int padding = appearance::metrics().pagePadding;
    const struct {
        int width;
        int margin;
    } cases[] = {{560, 12}, {561, 12}, {1280, 26}, {2317, 47}, {2318, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const int height = page.arrange(c.width);
        const int column = std::min(c.width - 2 * padding, 880);
        const auto first = page.pageBlocks()[0]->getBounds();
        const auto second = page.pageBlocks()[1]->getBounds();
        // Rows hang 12 over the column on both sides. With the column at its cap of 880 and a
        // margin of 26, a row starts at x = 14 and is 904 wide.
        EXPECT_EQ(first, juce::Rectangle<int>(c.margin - 12, 8, column + 24, first.getHeight()));
        EXPECT_EQ(second.getY(), first.getBottom());  // no spacing between account rows
        EXPECT_EQ(second.getX(), c.margin - 12);
        EXPECT_EQ(height, second.getBottom() + 6);
    }
}

TEST(AccountPage, SessionRow) {
    Rig rig;
    rig.session.agentVersion = "";
    EXPECT_EQ(ui::accountVersionLine(rig.session), ui::textWith(ui::Text::accountAbout, {{"version", "1.0.64"}}));
    rig.session.agentVersion = "1.4.2";
    EXPECT_EQ(ui::accountVersionLine(rig.session),
              ui::textWith(ui::Text::accountAbout, {{"version", "1.0.64"}}) + juce::String::fromUTF8(" \xC2\xB7 ") +
                  ui::textWith(ui::Text::accountAboutService, {{"version", "1.4.2"}}));

    ui::AccountSessionRow row(rig.actions, rig.session);
    ui::accountLayoutWidth = 1280.0f;
    row.setBounds(0, 0, 904, row.arrange(880));
    EXPECT_TRUE(row.signOut->isEnabled());
    // The top is the session inset at this width, 16, plus 1.
    EXPECT_EQ(row.signOut->getBounds(), juce::Rectangle<int>(24, 17, row.signOut->getWidth(), 44));
    EXPECT_EQ(row.version->getX(), row.signOut->getWidth() + 30);  // b + 30 in the row's coordinates
    row.signOut->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.seen.signOuts, 1);

    rig.session.reading = true;
    // The enabled state is looked at on a row built after reading was set.
    ui::AccountSessionRow whileReading(rig.actions, rig.session);
    EXPECT_FALSE(whileReading.signOut->isEnabled());

    rig.actions.signOut = nullptr;  // no action: the button does nothing
    ui::AccountSessionRow without(rig.actions, rig.session);
    without.signOut->triggerClick();
    look_tests::pump(5);
    // Still the one sign-out counted for the first row, since the rig is shared by all three.
    EXPECT_EQ(rig.seen.signOuts, 1);
}

// The columns the accent colour covers on the bar's row.
int accentWidth(const juce::Image& image, int y) {
    const auto accent = appearance::colours().accent;
    int count = 0;
    for (int x = 0; x < image.getWidth(); ++x) {
        const auto p = image.getPixelAt(x, y);
        // Each channel may be off by up to 11, and the alpha test keeps the image's transparent
        // background out of the count.
        if (std::abs(p.getRed() - accent.getRed()) < 12 && std::abs(p.getGreen() - accent.getGreen()) < 12 &&
            std::abs(p.getBlue() - accent.getBlue()) < 12 && p.getAlpha() > 200)
            ++count;
    }
    return count;
}

TEST(AccountPage, ProgressLine) {
    look_tests::startGui();
    // With a null Graphics the call only measures, and gives the same 35 as when it draws.
    EXPECT_EQ(ui::progressLine(nullptr, "x", 0, 0, 300, 0.5f), 35.0f);
    // The fill has a floor of 12 at zero progress, progress above 1 is held at the full bar, and
    // the bar stops at 360 wide: half of it in a width of 500 is 180, not 250.
    const struct {
        float width, progress;
        int expected;
    } cases[] = {{300, 0.0f, 12}, {300, 2.0f, 300}, {500, 1.0f, 360}, {500, 0.5f, 180}};
    for (const auto& c : cases) {
        juce::Image image(juce::Image::ARGB, 600, 40, true);
        juce::Graphics g(image);
        EXPECT_EQ(ui::progressLine(&g, "Envoi", 0, 0, c.width, c.progress), 35.0f);
        // Row 33 lies within the 35 high line, on the bar; 3 pixels of slack allow for soft ends.
        EXPECT_NEAR(accentWidth(image, 33), c.expected, 3) << c.width << " " << c.progress;
    }
}

}  // namespace
