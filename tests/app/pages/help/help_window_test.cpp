// The send form's plug-in menu in a real window on a private X server,
// driven by xdotool as a person would: a click on the chooser opens the
// menu on the item that is ticked, the keys move to a plug-in and Return
// picks it; Escape leaves the choice as it was.
#include <gtest/gtest.h>

#include <thread>

#include "app/look/text_lookup.h"
#include "app/pages/help/help_page.h"
#include "support/temp_machine.h"
#include "support/virtual_display.h"
#include "tests/app/look/x_display.h"
#include "tests/app/pages/help/support_rig.h"

namespace pages_testing {
namespace {

using namespace std::chrono_literals;

class HelpWindow : public ::testing::Test {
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
        rig = std::make_unique<SupportRig>();
        rig->session.agentVersion = "0.2.70";
        rig->help->agentKnown = rig->help->agentPresent = true;
        rig->help->helpPlugins = [] {
            ui::HelpPlugins plugins;
            plugins.ready = true;
            plugins.products = {{"calvenor", "Calvenor", {}}, {"quorvel", "Quorvel", {}}};
            return plugins;
        };
        rig->services.resultIs(help_testing::resultWith({}, false));
        rig->help->startAllPlugins();
        ASSERT_TRUE(help_testing::pumpUntil([this] { return rig->help->phase == ui::HelpState::result; }));
    }
    void TearDown() override {
        if (rig != nullptr) rig->viewport.removeFromDesktop();
        look_tests::pump(20);
        rig.reset();
    }

    void show(ui::HelpPage& page) {
        rig->show(page, 1280, 800);
        rig->viewport.addToDesktop(0);
        rig->viewport.setVisible(true);
        ASSERT_TRUE(look_tests::pumpUntil([this] { return rig->viewport.getPeer() != nullptr && rig->viewport.isShowing(); }));
        rig->viewport.toFront(true);
        look_tests::pump(100);
    }
    void click(juce::Component& c) {
        const auto at = c.getScreenBounds().getCentre();
        ASSERT_TRUE(x->xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1"));
        pumpFor(400ms);
    }
    void key(const std::string& name) {
        ASSERT_TRUE(x->xdotool("key " + name));
        pumpFor(150ms);
    }
    // The menu runs on the message loop: it is pumped while xdotool's events arrive.
    static void pumpFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) look_tests::pump(5);
    }

    // The screen as the X server shows it, as build/renders/help-window-<name>.png.
    void screenshot(const std::string& name) {
        if (!look_tests::onPath("xwd")) return;
        const auto folder = testing_support::buildDir() / "renders";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(testing_support::screenToPng(x->name(), folder / ("help-window-" + name + ".png")));
    }
    // An open popup menu runs as a modal component.
    static int openMenus() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    static look_tests::XDisplay* x;
    std::unique_ptr<SupportRig> rig;
};
look_tests::XDisplay* HelpWindow::x = nullptr;

TEST_F(HelpWindow, ThePlugInMenuPicksAPlugInAndEscapeKeepsTheChoice) {
    ui::HelpPage page(rig->actions, rig->session, "plugin");
    show(page);
    ASSERT_NE(page.chooserControl(), nullptr);
    EXPECT_EQ(page.chooserControl()->getName(), ui::text(ui::Text::helpReportPlugin));

    // Opened on "No plugin specified"; past the separator Calvenor, then Quorvel.
    click(*page.chooserControl());
    ASSERT_EQ(openMenus(), 1);
    key("Down");
    key("Down");
    screenshot("plug-in-menu");
    key("Return");
    EXPECT_EQ(openMenus(), 0);
    EXPECT_EQ(rig->help->about.kind, 1);
    EXPECT_EQ(rig->help->about.productId, "quorvel");

    // Escape: the menu goes and Quorvel stays.
    ui::HelpPage again(rig->actions, rig->session, "plugin");
    rig->viewport.removeFromDesktop();
    show(again);
    click(*again.chooserControl());
    ASSERT_EQ(openMenus(), 1);
    key("Up");
    key("Escape");
    EXPECT_EQ(openMenus(), 0);
    EXPECT_EQ(rig->help->about.productId, "quorvel");
}

}  // namespace
}  // namespace pages_testing
