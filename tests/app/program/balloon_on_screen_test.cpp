// A balloon of the tray on a real display: the stand-in records it, and the
// program draws it as a notice of its own in the corner of the screen, which
// performs the balloon's action when clicked.
#include <gtest/gtest.h>

#include "app/core/tray_icon.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/shell/message_window.h"
#include "platform/shell/notification_area.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "support/virtual_display.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/look/x_display.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;

class BalloonOnScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x = new look_tests::XDisplay(); }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        // The skip returns from here, so without a display neither the GUI nor the account is set
        // up.
        if (!x->ok() || !look_tests::onPath("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
        look_tests::startGui();
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        alice.emplace("alice");
    }
    static look_tests::XDisplay* x;
    ts::TempMachine machine;
    // Optional because the account must first be added in SetUp; declared after the machine, so it
    // is destroyed before it.
    std::optional<ts::ScopedAccount> alice;
};

look_tests::XDisplay* BalloonOnScreenTest::x = nullptr;

TEST_F(BalloonOnScreenTest, TheNoticeShowsInTheCornerAndAClickActs) {
    std::vector<std::string> actions;
    TrayCallbacks callbacks;
    callbacks.openLabel = [] { return std::string("Ouvrir Harbelle Nexory"); };
    callbacks.noticeAction = [&](const std::string& action) { actions.push_back(action); };
    TrayIcon tray(std::move(callbacks));
    bool shown = false;
    tray.notify("Vos plugins ont été rangés",
                "Vos plugins sont maintenant dans leurs dossiers habituels. S’ils n’apparaissent pas dans votre DAW, "
                "fermez-le puis rouvrez-le.",
                "home", [&](bool s) { shown = s; });
    // Read without pumping: the result callback has to run before notify returns.
    EXPECT_TRUE(shown);
    ASSERT_EQ(platform::balloonsShown(platform::currentUserSid()).size(), 1u);

    // The notice: the one window on the screen, at its bottom right.
    juce::Component* notice = nullptr;
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent(i); c != nullptr && c->isShowing()) notice = c;
        return notice != nullptr;
    }));
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The margin is 16 from the user area: one ending at 1280 by 800 puts the notice's edges at
    // 1264 and 784.
    EXPECT_EQ(notice->getRight(), area.getRight() - 16);
    EXPECT_EQ(notice->getBottom(), area.getBottom() - 16);
    look_tests::pump(200);
    (void)ts::screenToPng(x->name(), ts::buildDir() / "test-screens" / "balloon-on-screen.png");

    const auto centre = notice->getScreenBounds().getCentre();
    ASSERT_TRUE(x->xdotool("mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " click 1"));
    // The click comes through the X server, so it is handled only while messages are pumped.
    EXPECT_TRUE(look_tests::pumpUntil([&] { return !actions.empty(); }));
    // Comparing the whole list also catches a wrong action or a double call.
    EXPECT_EQ(actions, (std::vector<std::string>{"home"}));
    EXPECT_FALSE(notice->isShowing()) << "a clicked notice goes";
}

}  // namespace
