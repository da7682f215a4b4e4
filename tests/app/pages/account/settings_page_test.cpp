/*
 * Builds the settings page on a Rig of recorded actions and adjustable state, presses its
 * controls, and checks both what reaches the application and where things are laid out. Tests take
 * a page already arranged from page(), and read the effect of a press from rig.seen, rig.on or a
 * local recorder once look_tests::pump has run the message loop. To see a page under other
 * conditions they change the rig and build another page. The last test also switches the global
 * theme and language, renders the page to PNG files, and puts the dark theme and French back at
 * its end.
 */
#include "app/pages/account/settings_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/actions/pressed_failures.h"
#include "app/look/look_and_feel.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/account/account_page.h"
#include "app/pages/account/account_screens.h"
#include "app/pages/account/preferences_row.h"
#include "app/actions/open_link.h"
#include "app/pages/account/settings_texts.h"
#include "support/temp_machine.h"
#include "tests/app/pages/pages_rig.h"

namespace {

using namespace torva::nexory;
using pages_testing::Rig;

// Returns a page ready to be pressed or measured. It gets the width with a provisional height of
// 800, then the height that arrange returns for that width. The default setDark accepts a theme
// press and ignores it; passing {} instead hands over an empty function, which stands for an
// application without a theme switch.
std::unique_ptr<ui::SimpleAccount> page(Rig& rig, const juce::String& tab, int width = 1280,
                                        std::function<void(bool)> setDark = [](bool) {}) {
    auto made = std::make_unique<ui::SimpleAccount>(rig.actions, rig.session, tab, std::move(setDark));
    made->setBounds(0, 0, width, 800);
    made->setSize(width, made->arrange(width));
    return made;
}

TEST(SettingsPage, TabsAndTheirButtons) {
    Rig rig;
    // The tab name is matched exactly: a name that is not a tab, such as "migration", and one in
    // the wrong case, such as "GENERAL", both fall back to tab 0.
    const struct {
        const char* name;
        int tab;
    } names[] = {{"", 0}, {"general", 1}, {"installation", 2}, {"privacy", 3}, {"migration", 0}, {"GENERAL", 0}};
    for (const auto& n : names) EXPECT_EQ(page(rig, n.name)->tab, n.tab) << n.name;

    auto general = page(rig, "general");
    ASSERT_EQ(general->tabButtons.size(), 4u);
    EXPECT_TRUE(general->tabButtons[1]->isSelected());
    general->tabButtons[1]->triggerClick();  // the tab shown: nothing
    look_tests::pump(5);
    EXPECT_TRUE(rig.seen.shown.empty());
    general->tabButtons[3]->triggerClick();
    general->tabButtons[0]->triggerClick();
    look_tests::pump(5);
    // Exactly two requests, in the order of the presses; the press on the current tab added none.
    // The first tab is asked for by the empty string, the same name that opens it in the table
    // above.
    EXPECT_EQ(rig.seen.shown, (std::vector<std::pair<ui::Page, juce::String>>{{ui::Page::account, "privacy"},
                                                                              {ui::Page::account, ""}}));
    // The page "account" is the account page only for the migration.
    EXPECT_NE(dynamic_cast<ui::AccountPage*>(ui::accountScreen("migration", rig.actions, rig.session, {}).get()), nullptr);
    // Held in a local because the cast pointer is used again below; the screen must outlive both
    // casts.
    const auto privacy = ui::accountScreen("privacy", rig.actions, rig.session, {});
    ASSERT_NE(dynamic_cast<ui::SimpleAccount*>(privacy.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ui::SimpleAccount*>(privacy.get())->tab, 3);

    // With nothing to show another page, every tab button is disabled, the current one included.
    rig.actions.show = nullptr;
    const auto without = page(rig, "");
    for (auto* b : without->tabButtons) EXPECT_FALSE(b->isEnabled());
}

TEST(SettingsPage, Widths) {
    Rig rig;
    auto p = page(rig, "");
    // 350 is the narrowest width that is laid out. Below it arrange returns 0 and leaves the
    // buttons without a size.
    EXPECT_EQ(p->arrange(349), 0);
    EXPECT_EQ(p->tabButtons[0]->getWidth(), 0);  // nothing laid out
    EXPECT_GT(p->arrange(350), 0);
    // The compact layout ends at 960: 959 still has it, 960 does not.
    p->arrange(959);
    EXPECT_TRUE(p->compact);
    p->arrange(960);
    EXPECT_FALSE(p->compact);

    // Widths on both sides of each step. For 1280 the content of 1092 leaves 188, so the card
    // starts at 94, is 270 wide and round(156.6) = 157 high, and the rows end at 94 + 1092 = 1186.
    // One pixel past 1800 the content grows to 1190; the odd width then gives a left edge of
    // 305.5, rounded to 306.
    const struct {
        int width;
        float content;
        float side;
        int tabHeight;
        int cardHeight;
    } cases[] = {{700, 654.0f, 174.0f, 40, 76}, {1280, 1092.0f, 270.0f, 48, 94}, {1800, 1092.0f, 270.0f, 48, 94},
                 {1801, 1190.0f, 294.0f, 48, 94}, {960, 864.0f, 213.0f, 48, 94}};
    // One page is arranged again for each case, the last going from 1801 back down to 960, so no
    // size from an earlier width may linger.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        p->arrange(c.width);
        EXPECT_EQ(p->card.getX(), std::round((static_cast<float>(c.width) - c.content) / 2.0f));
        EXPECT_EQ(p->card.getWidth(), c.side);
        EXPECT_EQ(p->card.getHeight(), std::round(c.side * 0.58f));
        EXPECT_EQ(p->tabButtons[0]->getHeight(), c.tabHeight);
        EXPECT_EQ(p->tabButtons[1]->getY() - p->tabButtons[0]->getBottom(), 3);
        for (auto* card : p->rows) EXPECT_EQ(card->getHeight(), c.cardHeight);
        // The tab's content ends at the content's right edge.
        EXPECT_EQ(p->rows[0]->getRight(), static_cast<int>(p->card.getX() + c.content));
    }

    auto general = page(rig, "general", 1280);
    ASSERT_EQ(general->rows.size(), 2u);
    for (auto* row : general->rows) EXPECT_EQ(row->getHeight(), 70);
    // 800 is under the 960 limit, so the rows take their compact height.
    general->arrange(800);
    for (auto* row : general->rows) EXPECT_EQ(row->getHeight(), 58);
}

TEST(SettingsPage, AccountTab) {
    Rig rig;
    rig.session.displayName = "";
    // Without a display name the member is called by the part of the account before the @.
    rig.session.account = "ana@example.test";
    EXPECT_EQ(ui::SimpleAccount::memberName(rig.session), "ana");
    rig.session.displayName = "Ana Lind";
    EXPECT_EQ(ui::SimpleAccount::memberName(rig.session), "Ana Lind");

    // An empty agent version leaves the application's version alone on the line, with no trailing
    // spaces. Otherwise five spaces and the agent part follow, of which only the end is checked.
    rig.session.agentVersion = "";
    EXPECT_EQ(ui::SimpleAccount::versionLine(rig.session), "Nexory  1.0.64");
    rig.session.agentVersion = "1.4.2";
    EXPECT_TRUE(ui::SimpleAccount::versionLine(rig.session).startsWith("Nexory  1.0.64     "));
    EXPECT_TRUE(ui::SimpleAccount::versionLine(rig.session).endsWith("  1.4.2"));

    auto p = page(rig, "");
    ASSERT_EQ(p->rows.size(), 3u);
    EXPECT_TRUE(p->version->isVisible());
    ASSERT_NE(p->accountCopy, nullptr);
    // Pressed in row order, so the recorded links must come in the same order as the list below.
    for (auto* card : p->rows) card->triggerClick();
    look_tests::pump(5);
    const std::vector<std::pair<juce::String, juce::String>> links = {
        {"https://store.nexory.localtest/mon-compte/profil", "profile"},
        {"https://store.nexory.localtest/mon-compte/facturation", "invoices"},
        {"https://store.nexory.localtest/mon-compte/support", "requests"}};  // no inbox here: the site
    EXPECT_EQ(rig.seen.links, links);
    EXPECT_EQ(p->rows[0]->getTitle(), ui::text(ui::Text::accountProfile));

    // With the inbox in the application the Requests card opens the first thread with a reply.
    pages_testing::TestInbox inbox;
    inbox.accountKey = "acct-7";
    // The thread expected to open is the second of three added, so choosing simply the first or
    // the last one added would not pass.
    const juce::String read = "00000000-0000-4000-8000-000000000001", replied = "00000000-0000-4000-8000-000000000007";
    inbox.addThread(read, 4, 4);
    inbox.addThread(replied, 9, 3);
    inbox.addThread("00000000-0000-4000-8000-000000000002", 5, 0);
    rig.actions.support = std::make_shared<ui::SupportUi>();
    rig.actions.support->inbox = &inbox;
    auto inApp = page(rig, "");
    inApp->rows[2]->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.seen.shown.back(), (std::pair<ui::Page, juce::String>{ui::Page::requests, replied}));
    // The press does two things: it asks for the requests page with the thread's id, and leaves
    // the same id in the shared support object.
    EXPECT_EQ(rig.actions.support->freshThreadId, replied);
    // Counted here so that each fallback below must add exactly one link.
    const std::size_t linksBefore = rig.seen.links.size();
    inbox.accountAllowed = false;  // the gate says no: the site again
    const auto gateShut = page(rig, "");
    gateShut->rows[2]->triggerClick();
    look_tests::pump(5);
    ASSERT_EQ(rig.seen.links.size(), linksBefore + 1);
    EXPECT_EQ(rig.seen.links.back().second, "requests");
    // The gate is opened again first, so the empty account key alone must send the card to the
    // site.
    inbox.accountAllowed = true;
    inbox.accountKey = "";  // no account key yet
    const auto noKey = page(rig, "");
    noKey->rows[2]->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(rig.seen.links.size(), linksBefore + 2);
    // The inbox is a local destroyed before rig, so the support object must not keep pointing at
    // it. The pages built below also need it gone: the Requests card is disabled only when it has
    // neither an inbox nor a link to open.
    rig.actions.support->inbox = nullptr;

    rig.actions.openLink = nullptr;
    auto noLinks = page(rig, "");
    EXPECT_FALSE(noLinks->rows[0]->isEnabled());
    EXPECT_FALSE(noLinks->rows[2]->isEnabled());

    // No account, nothing to copy: the button is not created at all, whereas signing out during a
    // reading is only disabled.
    rig.session.account = "";
    EXPECT_EQ(page(rig, "")->accountCopy, nullptr);
    rig.session.reading = true;
    EXPECT_FALSE(page(rig, "")->signOut->isEnabled());
    EXPECT_FALSE(page(rig, "general")->version->isVisible());
}

TEST(SettingsPage, GeneralTab) {
    Rig rig;
    std::vector<bool> themes;
    // Read at the start so the test holds under either theme: it presses the button of the current
    // theme first, then the other.
    const bool darkNow = appearance::darkTheme();
    auto p = page(rig, "general", 1280, [&themes](bool dark) { themes.push_back(dark); });
    ASSERT_NE(p->light, nullptr);
    (darkNow ? p->dark : p->light)->triggerClick();  // the theme in force: nothing
    (darkNow ? p->light : p->dark)->triggerClick();
    p->french->triggerClick();  // French already
    p->english->triggerClick();
    p->rows[0]->triggerClick();
    look_tests::pump(5);
    // A single entry shows that the press on the theme in force never reached the callback; the
    // language list below shows the same for French.
    EXPECT_EQ(themes, std::vector<bool>{!darkNow});
    EXPECT_EQ(rig.seen.languages, std::vector<appearance::Language>{appearance::Language::english});
    EXPECT_TRUE(rig.on.loginItem);
    EXPECT_TRUE(p->rows[0]->isChecked());

    // Missing handlers have two effects: the language and theme buttons stay but are disabled,
    // while the notifications row is left out, so two rows become one.
    rig.actions.setLanguage = nullptr;
    rig.actions.setNotifications = nullptr;
    auto partial = page(rig, "general", 1280, {});
    EXPECT_FALSE(partial->english->isEnabled());
    EXPECT_FALSE(partial->light->isEnabled());  // no theme switch
    EXPECT_EQ(partial->rows.size(), 1u);
}

TEST(SettingsPage, InstallationTab) {
    Rig rig;
    auto p = page(rig, "installation");
    ASSERT_NE(p->preferences, nullptr);
    EXPECT_TRUE(p->preferences->compact);
    // The compact row's content lies on the tab's column.
    EXPECT_EQ(p->preferences->getX() + 34, static_cast<int>(p->heading.getX()));
    // The row is wider than the column it serves: its bounds begin 34 before the heading and end
    // 10 after it.
    EXPECT_EQ(static_cast<float>(p->preferences->getRight() - 10), p->heading.getRight());

    // The handlers are removed one after the other: the preferences row survives the loss of
    // formats, and goes only when setCustomFolders is missing as well.
    rig.actions.formats = nullptr;
    EXPECT_NE(page(rig, "installation")->preferences, nullptr);  // the folders pair is enough
    rig.actions.setCustomFolders = nullptr;
    auto none = page(rig, "installation");
    EXPECT_EQ(none->preferences, nullptr);
    // The tab stays selected even with no preferences row to show.
    EXPECT_EQ(ui::SimpleAccount::tabLabel(none->tab), ui::settingstext::installation());
}

TEST(SettingsPage, PrivacyTab) {
    Rig rig;
    auto p = page(rig, "privacy");
    ASSERT_EQ(p->rows.size(), 3u);
    // The detail text carries ** marks, which are removed before it is joined to the lead.
    EXPECT_EQ(p->notes[1], ui::text(ui::Text::usageLead) + " " + ui::text(ui::Text::usageDetail).replace("**", ""));
    EXPECT_TRUE(p->rows[1]->isEnabled());
    p->rows[1]->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.on.usage);
    // Each privacy row is as high as its note: lines x 21 + 66.
    for (auto* row : p->rows) EXPECT_EQ((row->getHeight() - 66) % 21, 0) << row->getTitle();

    rig.on.usageApplies = false;
    rig.on.usageActive = false;
    auto notYet = page(rig, "privacy");
    EXPECT_FALSE(notYet->rows[1]->isEnabled());
    EXPECT_EQ(notYet->notes[1], ui::text(ui::Text::prefUsageStatsNotYet));
    // Before the statistics are in service the improvement switch keeps the
    // stored choice, and its line says what that choice means: on and kept,
    // or off; switching follows at once.
    EXPECT_TRUE(notYet->rows[2]->isEnabled());
    EXPECT_EQ(notYet->notes[2], ui::text(ui::Text::prefImproveNotYet));
    // Turns the stored choice from on to off. The same page object must change both its note and
    // the row's spoken description, without being built again.
    notYet->rows[2]->triggerClick();
    look_tests::pump(5);
    EXPECT_FALSE(rig.on.improvement);
    EXPECT_EQ(notYet->notes[2], ui::text(ui::Text::prefUsageStatsNotYet));
    EXPECT_EQ(notYet->rows[2]->getDescription(), ui::text(ui::Text::prefUsageStatsNotYet));
    // Only usageActive returns; usageApplies is still false and the improvement choice is off. The
    // improvement row's introduction therefore depends on neither of those.
    rig.on.usageActive = true;
    EXPECT_EQ(page(rig, "privacy")->notes[2], ui::text(ui::Text::prefImproveIntro));

    // With every action empty no switch is left, but the privacy link remains and opens through
    // the global hook instead.
    rig.actions = {};
    auto none = page(rig, "privacy");
    EXPECT_TRUE(none->rows.empty());
    ASSERT_NE(none->privacyLink, nullptr);
    EXPECT_GT(none->privacyLink->getWidth(), 0);
    std::vector<juce::String> opened;
    ui::openLinkHook() = [&opened](const juce::String& url, const char*) { opened.push_back(url); };
    none->privacyLink->triggerClick();
    look_tests::pump(5);
    // Cleared only after pump has delivered the press, and before the test ends, because the hook
    // holds a reference to the local list.
    ui::openLinkHook() = nullptr;
    EXPECT_EQ(opened, std::vector<juce::String>{"https://store.nexory.localtest/confidentialite"});
}

}  // namespace

namespace {

// What the last press of "Move Harbelle plugins here" or "Uninstall unticked
// formats" failed with lies under its button, overlapping nothing and inside
// the row, at the window's smallest and usual widths; renders of the
// Installation tab with both lines (build/renders/settings-failed-*.png).
TEST(SettingsPage, AFailedMoveOrRemovalIsLeftUnderItsButton) {
    look_tests::startGui();
    const auto folder = testing_support::buildDir() / "renders";
    std::filesystem::create_directories(folder);
    for (const bool dark : {true, false})
        for (const auto language : {appearance::Language::french, appearance::Language::english})
            for (const int width : {900, 1280}) {
                SCOPED_TRACE(juce::String(width) + (dark ? " dark " : " light ") +
                             (language == appearance::Language::english ? "en" : "fr"));
                // Theme, look and feel colours and language are global, so they are set before any
                // page of this round is built.
                appearance::applyStudioTheme(dark);
                console::LookAndFeel::current()->applyColours();
                appearance::currentLanguage = language;
                Rig rig;
                rig.withRemovals({"Sonwick", "Calvenor"});
                rig.folders.chosenOn = true;
                // Two folders have plug-ins to move, so the check on row 2 below can tell a
                // failure kept per folder from one shown under every move button.
                rig.folders.rows[0].toMove = 2;
                rig.folders.rows[2].toMove = 1;
                std::map<juce::String, juce::String> left;
                // Looks the key up in left by reference: failures added further down are seen by
                // the next page without setting the handler again. An unknown key gives an empty
                // text, meaning no failure.
                rig.actions.failure = [&left](const juce::String& key) {
                    const auto found = left.find(key);
                    return found != left.end() ? found->second : juce::String();
                };
                // First without failures: neither the removal nor any folder may reserve space for
                // a line.
                const auto none = page(rig, "installation", width);
                ASSERT_NE(none->preferences, nullptr);
                EXPECT_TRUE(none->preferences->removalFailure.isEmpty());
                for (const auto& buttons : none->preferences->folderButtons) EXPECT_TRUE(buttons.failure.isEmpty());

                left[ui::pressed::folderMove("vst3")] = ui::text(ui::Text::installerDiskFull);
                left[ui::pressed::formatsRemoval()] = ui::text(ui::Text::statusTimeout);
                // A new page, since the failures were added after the first one was laid out.
                const auto p = page(rig, "installation", width);
                const auto& row = *p->preferences;
                ASSERT_NE(row.uninstall, nullptr);
                ASSERT_NE(row.folderButtons[0].move, nullptr);
                const auto removal = row.removalFailure;
                const auto move = row.folderButtons[0].failure;
                ASSERT_FALSE(removal.isEmpty());
                ASSERT_FALSE(move.isEmpty());
                EXPECT_TRUE(row.folderButtons[2].failure.isEmpty()) << "only the button pressed";
                // Under its own button, starting where the button starts.
                for (const auto& [line, button] : {std::pair{removal, row.uninstall}, std::pair{move, row.folderButtons[0].move}}) {
                    // The line starts at or below the button's bottom, at most 16 away. The left
                    // edges may differ by 1, as the line has float bounds and the button whole
                    // pixels.
                    EXPECT_GE(line.getY(), static_cast<float>(button->getBottom()));
                    EXPECT_LE(line.getY() - static_cast<float>(button->getBottom()), 16.0f);
                    EXPECT_NEAR(line.getX(), static_cast<float>(button->getX()), 1.0f);
                    EXPECT_LE(line.getRight(), static_cast<float>(row.getWidth()));
                    EXPECT_LE(line.getBottom(), static_cast<float>(row.getHeight()));
                    // Every control of the row (the line's own spoken label lies on it).
                    for (auto* child : row.getChildren())
                        if (child->isVisible() && dynamic_cast<ui::Clickable*>(child) != nullptr)
                            EXPECT_FALSE(line.intersects(child->getBounds().toFloat()))
                                << child->getName() << " " << child->getBounds().toString() << " over " << line.toString();
                }
                juce::Image image(juce::Image::ARGB, p->getWidth(), p->getHeight(), true);
                {
                    // The inner block ends the drawing context before the image is encoded. The
                    // fill gives a background to whatever the page itself does not paint.
                    juce::Graphics g(image);
                    g.fillAll(appearance::colours().app);
                    p->paintEntireComponent(g, false);
                }
                const std::string name = "settings-failed-" + std::to_string(width) + "-" + (dark ? "dark" : "light") +
                                         (language == appearance::Language::french ? "-fr" : "-en") + ".png";
                juce::File file((folder / name).string());
                // A juce::FileOutputStream appends to an existing file, so a render from an
                // earlier run has to go first.
                file.deleteFile();
                juce::FileOutputStream out(file);
                ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
            }
    // Puts back the French and dark defaults; GeneralTab, for one, counts on French being the
    // current language.
    appearance::currentLanguage = appearance::Language::french;
    appearance::applyStudioTheme(true);
    console::LookAndFeel::current()->applyColours();
}

}  // namespace
