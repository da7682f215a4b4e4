// The account page, the preferences row and the settings page rendered at
// the widths their breakpoints name, in both themes and both languages,
// saved as PNG files in build/renders/ for a person to look at, with the
// colours the painters promise sampled where they put them.
#include <gtest/gtest.h>

#include "app/actions/page_metrics.h"
#include "app/look/colour_rules.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/account/account_page.h"
#include "app/pages/account/account_session_row.h"
#include "app/pages/account/preferences_row.h"
#include "app/pages/account/settings_page.h"
#include "support/temp_machine.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/pages/pages_rig.h"
#include "tests/app/look/render_files.h"

namespace {

using namespace torva::nexory;
using pages_testing::Rig;

using Case = look_tests::ThemeCase;

class PageRenders : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        look_tests::useThemeCase(GetParam());
        rig.on.language = GetParam().language;
        rig.session.displayName = "Ana Lind";
        rig.formats.rows[1].ticked = false;  // AAX unticked, still on two plug-ins
        rig.formats.rows[1].stillInstalled = 2;
        rig.formats.rows[2].missing = 1;
        rig.formats.formatsToRemove = {"aax"};
        rig.formats.productsToRemove = {"Dune Delay", "Quorvel"};
        rig.folders.chosenOn = true;
        rig.folders.rows = {{"vst3", "D:\\Plug-Ins\\VST3", false, false, true, 3},
                            {"vst2", "C:\\Program Files\\Steinberg\\VstPlugins", true, false, false, 0},
                            {"clap", "N:\\Studio\\CLAP", false, true, false, 0}};
    }
    void TearDown() override {
        appearance::applyStudioTheme(true);
        console::LookAndFeel::current()->applyColours();
        appearance::currentLanguage = appearance::Language::french;
        ui::pageViewportWidth = 0;
    }

    void save(const juce::Image& image, const std::string& what) {
        ASSERT_TRUE(look_tests::saveRender(image, "pages-" + what + "-" + GetParam().name()));
    }

    juce::Image accountPage(int width, const std::string& what) {
        ui::pageViewportWidth = width;
        ui::AccountPage page(rig.actions, rig.session, true);
        page.setSize(width, 10);
        page.setSize(width, page.arrange(width));
        auto image = look_tests::renderOf(page);
        save(image, what);
        return image;
    }

    Rig rig;
};

TEST_P(PageRenders, AccountPageAtItsBreakpoints) {
    const auto& c = appearance::colours();
    for (const int width : {560, 900, 1280, 1600}) {
        SCOPED_TRACE(width);
        ui::pageViewportWidth = width;
        ui::AccountPage page(rig.actions, rig.session, true);
        page.setSize(width, 10);
        page.setSize(width, page.arrange(width));
        const auto image = look_tests::renderOf(page);
        save(image, "account-" + std::to_string(width));

        auto* row = dynamic_cast<ui::AccountPreferencesRow*>(page.pageBlocks()[0].get());
        auto* sessionRow = dynamic_cast<ui::AccountSessionRow*>(page.pageBlocks()[1].get());
        const auto rowAt = row->getBounds();
        // The divider above the row across the column, and its title in the muted colour.
        EXPECT_GT(look_tests::countColour(image, {rowAt.getX() + 12, rowAt.getY(), static_cast<int>(row->width), 1},
                        c.app.overlaidWith(c.divider), 4),
                  static_cast<int>(row->width) - 4);
        EXPECT_GT(look_tests::countColour(image, {rowAt.getX() + 12, rowAt.getY() + 2, static_cast<int>(row->left) - 16, 40}, c.muted, 30), 10);
        // A switch on (the notifications) in the accent; a switch without control (start at login has one) too.
        const auto notify = row->notifications->getBounds().translated(rowAt.getX(), rowAt.getY());
        EXPECT_GT(look_tests::countColour(image, {notify.getRight() - 10 - 44, notify.getCentreY() - 12, 44, 24}, c.accent, 12), 200);
        // The refused CLAP folder in the error colour, the reminder under VST3 in the readable accent.
        const auto clapChange = row->folderButtons[2].change->getBounds().translated(rowAt.getX(), rowAt.getY());
        EXPECT_GT(look_tests::countColour(image, {rowAt.getX() + 12 + static_cast<int>(row->left) + 16, clapChange.getY(), 300, 40},
                        c.errorText, 30),
                  20);
        const auto vst3Move = row->folderButtons[0].move->getBounds().translated(rowAt.getX(), rowAt.getY());
        EXPECT_GT(look_tests::countColour(image, {vst3Move.getX(), vst3Move.getY() - 30, 300, 28}, appearance::readableAccent(), 30), 20);
        // The "New" badge: drawn on a wide row, left out on a narrow one.
        const auto fast = row->usageConsent->getBounds().translated(rowAt.getX(), rowAt.getY());
        // The title is in the text colour: the only accent before the switch is the badge.
        const int badge = look_tests::countColour(image, {fast.getX(), fast.getY(), fast.getWidth() - 70, fast.getHeight()}, appearance::readableAccent(), 12);
        EXPECT_GT(badge, 40);
        // The session row: the sign-out button 12 into the column, 44 high.
        const auto out = sessionRow->signOut->getBounds() + sessionRow->getPosition();
        EXPECT_EQ(out.getX(), sessionRow->getX() + 24);
        EXPECT_EQ(out.getHeight(), 44);
    }
}

TEST_P(PageRenders, NoBadgeOnARowTooNarrowForIt) {
    ui::accountLayoutWidth = 900.0f;
    ui::AccountPreferencesRow row(rig.actions, rig.session, false);
    row.setSize(264, 10);
    row.setSize(264, row.arrange(240));  // content 122: a badge would end less than 80 before its edge
    const auto image = look_tests::renderOf(row);
    save(image, "preferences-narrow");
    const auto fast = row.usageConsent->getBounds();
    EXPECT_LT(look_tests::countColour(image, {fast.getX(), fast.getY(), fast.getWidth() - 70, fast.getHeight()}, appearance::colours().accent, 12),
              5);
}

TEST_P(PageRenders, CompactRowConfirmationAndRemoval) {
    ui::accountLayoutWidth = 1280.0f;
    ui::AccountPreferencesRow row(rig.actions, rig.session, true);
    row.setSize(640, 10);
    row.setSize(640, row.arrange(616));
    save(look_tests::renderOf(row), "preferences-compact");

    row.showConfirmation();
    ASSERT_NE(row.confirmation, nullptr);
    const auto confirming = look_tests::renderOf(row);
    save(confirming, "preferences-confirmation");
    const auto box = row.confirmation->box.toNearestInt();
    EXPECT_EQ(box.getWidth(), 460);
    // The uninstall button in its warning colours.
    const auto remove = row.confirmation->uninstallButton().getBounds();
    EXPECT_GT(look_tests::countColour(confirming, remove.reduced(4), appearance::colours().errorSoft, 40) +
                  look_tests::countColour(confirming, remove.reduced(4), appearance::colours().errorText, 40),
              100);

    rig.progress.busy = true;
    rig.progress.subject = "formats";
    rig.progress.percent = 50;
    rig.progress.count = 2;
    rig.progress.index = 0;
    ui::AccountPreferencesRow removing(rig.actions, rig.session, false);
    removing.setSize(904, 10);
    removing.setSize(904, removing.arrange(880));
    const auto image = look_tests::renderOf(removing);
    save(image, "preferences-removing");
    const auto bar = removing.uninstall->getBounds();
    EXPECT_GT(look_tests::countColour(image, {bar.getX(), bar.getBottom() - 2, bar.getWidth(), 2}, appearance::colours().accent, 20), 20);
}

TEST_P(PageRenders, SettingsPageTabs) {
    const auto& c = appearance::colours();
    for (const int width : {700, 940, 1280, 1900}) {
        for (const char* tab : {"", "general", "installation", "privacy"}) {
            SCOPED_TRACE(std::to_string(width) + " " + tab);
            ui::SimpleAccount page(rig.actions, rig.session, tab, [](bool) {});
            page.setSize(width, 10);
            page.setSize(width, page.arrange(width));
            const auto image = look_tests::renderOf(page);
            save(image, std::string("settings-") + (*tab ? tab : "account") + "-" + std::to_string(width));
            // The current tab is marked by its accent bar at its left edge.
            const auto current = page.tabButtons[static_cast<std::size_t>(page.tab)]->getBounds();
            EXPECT_GT(look_tests::countColour(image, {current.getX(), current.getCentreY() - 10, 3, 20}, c.accent, 20), 40);
            // The heading in the text colour.
            EXPECT_GT(look_tests::countColour(image, page.heading.toNearestInt(), c.text, 40), 50);
        }
    }
    // Before the statistics are in service: the improvement switch on, its
    // line saying the choice is kept and nothing is counted yet.
    rig.on.usageApplies = false;
    rig.on.usageActive = false;
    for (const int width : {700, 1280}) {
        ui::SimpleAccount page(rig.actions, rig.session, "privacy", [](bool) {});
        page.setSize(width, 10);
        page.setSize(width, page.arrange(width));
        save(look_tests::renderOf(page), "settings-privacy-not-in-service-" + std::to_string(width));
        EXPECT_EQ(page.notes[2], ui::text(ui::Text::prefImproveNotYet));
    }
    rig.on.usageApplies = rig.on.usageActive = true;

    rig.session.creatorStatus = 2;
    ui::SimpleAccount staff(rig.actions, rig.session, "", [](bool) {});
    staff.setSize(1280, staff.arrange(1280));
    const auto image = look_tests::renderOf(staff);
    save(image, "settings-staff");
    EXPECT_GT(look_tests::countColour(image, staff.card.reduced(30).toNearestInt(), juce::Colour(0xffce923du), 40), 100);  // gold

    rig.session.creatorStatus = 1;
    rig.session.displayName = "";
    ui::SimpleAccount creator(rig.actions, rig.session, "", [](bool) {});
    creator.setSize(1280, creator.arrange(1280));
    const auto creatorImage = look_tests::renderOf(creator);
    save(creatorImage, "settings-creator");
    // The name ("ana", from the account) in the creator's gold ink.
    EXPECT_GT(look_tests::countColour(creatorImage, creator.card.withTrimmedTop(creator.card.getHeight() / 2).toNearestInt(),
                    juce::Colour(0xffeed292u), 20),
              30);
}

INSTANTIATE_TEST_SUITE_P(BothThemesBothLanguages, PageRenders,
                         ::testing::Values(Case{true, appearance::Language::french}, Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::french},
                                           Case{false, appearance::Language::english}),
                         [](const auto& info) {
                             auto name = info.param.name();
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
