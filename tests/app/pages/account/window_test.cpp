// The settings page and the account page in a real window on a private X
// server, driven by xdotool as a person would: a switch row toggles its
// setting, a tab asks for its page, a format's line refuses to lose the last
// ticked format, and the removal question closes on a click beside it.
// Screenshots of the server go to build/renders/.
#include <gtest/gtest.h>

#include "app/look/theme_palettes.h"
#include "app/pages/account/account_page.h"
#include "app/pages/account/preferences_row.h"
#include "app/pages/account/settings_page.h"
#include "support/temp_machine.h"
#include "support/virtual_display.h"
#include "tests/app/look/x_display.h"
#include "tests/app/pages/pages_rig.h"

namespace {

using namespace torva::nexory;
using pages_testing::Rig;

class PagesWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x = new look_tests::XDisplay(); }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        if (!x->ok()) GTEST_SKIP() << "no Xvfb on this machine";
        ASSERT_TRUE(look_tests::onPath("xdotool"));
        look_tests::startGui();
    }
    void TearDown() override {
        if (shown != nullptr) {
            shown->removeFromDesktop();
            shown = nullptr;
        }
        look_tests::pump(20);
    }

    void show(juce::Component& page, int width, int height) {
        page.setBounds(0, 0, width, height);
        page.addToDesktop(0);
        page.setVisible(true);
        shown = &page;
        ASSERT_TRUE(look_tests::pumpUntil([&page] { return page.isShowing() && page.getPeer() != nullptr; }));
        page.toFront(true);
        look_tests::pump(100);
    }
    void click(juce::Component& c, int dx = 0) {
        const auto at = c.getScreenBounds().getCentre().translated(dx, 0);
        ASSERT_TRUE(x->xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1"));
        look_tests::pump(80);
        ASSERT_TRUE(x->xdotool("mousemove 1270 790"));
        look_tests::pump(40);
    }
    void clickAt(juce::Component& in, juce::Point<int> local) {
        const auto at = in.localPointToGlobal(local);
        ASSERT_TRUE(x->xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1"));
        look_tests::pump(120);
    }
    // The whole screen as the X server shows it, saved as PNG.
    void screenshot(const std::string& name) {
        const auto folder = testing_support::buildDir() / "renders";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(testing_support::screenToPng(x->name(), folder / ("pages-window-" + name + ".png")));
    }

    static look_tests::XDisplay* x;
    juce::Component* shown = nullptr;
};
look_tests::XDisplay* PagesWindow::x = nullptr;

TEST_F(PagesWindow, SettingsPageByMouse) {
    Rig rig;
    ui::SimpleAccount page(rig.actions, rig.session, "privacy", [](bool) {});
    page.setSize(1280, page.arrange(1280));
    show(page, 1280, 800);
    screenshot("settings-privacy");

    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_TRUE(rig.on.updateReports);
    click(*page.rows[0]);
    EXPECT_FALSE(rig.on.updateReports);
    EXPECT_FALSE(page.rows[0]->isChecked());
    click(*page.rows[1]);
    EXPECT_TRUE(rig.on.usage);

    click(*page.tabButtons[3]);  // the tab shown
    EXPECT_TRUE(rig.seen.shown.empty());
    click(*page.tabButtons[1]);
    ASSERT_EQ(rig.seen.shown.size(), 1u);
    EXPECT_EQ(rig.seen.shown[0].second, "general");
    screenshot("settings-privacy-after");
}

TEST_F(PagesWindow, AccountPageByMouse) {
    Rig rig;
    // Without the general and privacy switches the row fits the 800 of the screen.
    rig.actions.setLoginItem = nullptr;
    rig.actions.setNotifications = nullptr;
    rig.actions.setUpdateReports = nullptr;
    rig.actions.setUsageConsent = nullptr;
    rig.actions.setImprovement = nullptr;
    for (auto& r : rig.formats.rows) r.ticked = r.name == "vst3" || r.name == "vst2";
    rig.withRemovals({"Dune Delay"});
    rig.formats.rows[0].ticked = true;
    rig.formats.rows[3].ticked = false;  // VST3 is now the only one ticked
    ui::AccountPage page(rig.actions, rig.session, true);
    page.setSize(1280, 10);
    page.setSize(1280, page.arrange(1280));
    ASSERT_LE(page.getHeight(), 800);
    show(page, 1280, page.getHeight());

    auto* row = dynamic_cast<ui::AccountPreferencesRow*>(page.pageBlocks()[0].get());
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->formatToggles.size(), 4u);
    click(*row->formatToggles[0]);  // unticking VST3 would leave none
    EXPECT_TRUE(rig.seen.formatsSet.empty());
    EXPECT_EQ(formats::current().refused, "vst3");
    click(*row->formatToggles[2]);  // ticking CLAP is fine
    ASSERT_EQ(rig.seen.formatsSet.size(), 1u);
    EXPECT_EQ(rig.seen.formatsSet[0].first, "clap");

    ASSERT_NE(row->uninstall, nullptr);
    click(*row->uninstall);
    ASSERT_NE(row->confirmation, nullptr);
    screenshot("account-confirmation");
    // A click beside the box, on the dimmed area, answers no.
    const auto box = row->confirmation->box.toNearestInt();
    clickAt(*row->confirmation, {box.getX() - 10, box.getCentreY()});
    EXPECT_EQ(row->confirmation, nullptr);
    EXPECT_EQ(rig.seen.removals, 0);
}

}  // namespace
