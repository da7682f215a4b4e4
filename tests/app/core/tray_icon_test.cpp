/*
 * Exercises the tray icon on a test machine with its own notification area: menu, tooltip,
 * balloons, clicks and the return of the icon after a shell restart. The tray learns its texts
 * from callbacks and reports choices through them; the tests count those calls and compare them
 * with the icons and balloons the platform recorded for the user. Events are either handed
 * straight to the tray or sent as clicks through the platform, and the latter need the message
 * loop to be pumped before their effect shows.
 */
#include "app/core/tray_icon.h"

#include <gtest/gtest.h>

#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/shell/message_window.h"
#include "platform/shell/notification_area.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "tests/app/core/gui_start.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;
using Kind = TrayMenuItem::Kind;

// Status is an input here: the menu reads it through a callback, so a test can change it while the
// tray exists. The other members record what the tray called.
struct Calls {
    int opened = 0;
    int quits = 0;
    std::vector<std::string> actions;
    std::string status = "Non connecté";
};

// The callbacks refer to the given object, so it has to outlive the tray. The tests declare it
// first, which makes it the last to be destroyed.
TrayCallbacks callbacksOf(Calls& calls) {
    TrayCallbacks c;
    c.statusText = [&calls] { return calls.status; };
    c.open = [&calls] { ++calls.opened; };
    c.quit = [&calls] { ++calls.quits; };
    c.openLabel = [] { return std::string("Ouvrir Harbelle Nexory"); };
    c.quitLabel = [] { return std::string("Quitter Harbelle Nexory"); };
    c.noticeAction = [&calls](const std::string& action) { calls.actions.push_back(action); };
    return c;
}

// The limit counts UTF-16 units, not bytes or characters: two accented or plain letters fill a
// limit of 2, while one character outside the basic plane needs 2 units by itself.
TEST(TrayTexts, CutsNeverSplitACharacter) {
    EXPECT_EQ(cutToUtf16("abcdef", 4), "abcd");
    // U+1F3B5 takes two UTF-16 units: it does not fit in one.
    EXPECT_EQ(cutToUtf16("ab\xF0\x9F\x8E\xB5", 3), "ab");
    EXPECT_EQ(cutToUtf16("ab\xF0\x9F\x8E\xB5", 4), "ab\xF0\x9F\x8E\xB5");
    EXPECT_EQ(cutToUtf16("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
}

TEST(TrayStatus, WhatTheMenuSays) {
    struct Case {
        TrayFacts facts;
        TrayStatus status;
    };
    // When the first fact is false the result is none, whatever the others say. The signedIn row
    // and the needsRestart row after it differ only in the last fact; with the third fact false as
    // well, the same values give signedOut.
    const Case cases[] = {
        {{false, true, true, true, true, true}, TrayStatus::none},
        {{true, true, true, true, false, false}, TrayStatus::needsRestart},
        {{true, true, false, true, false, true}, TrayStatus::checking},
        {{true, false, false, false, false, true}, TrayStatus::checking},
        {{true, false, false, true, true, true}, TrayStatus::readOnly},
        {{true, false, true, true, false, true}, TrayStatus::signedIn},
        {{true, false, true, true, false, false}, TrayStatus::needsRestart},
        {{true, false, false, true, false, false}, TrayStatus::signedOut},
    };
    for (const Case& c : cases) EXPECT_EQ(trayStatusOf(c.facts), c.status);
}

class TrayIconTest : public ts::MachineTest {
protected:
    // The order matters: the user must exist before the test can act as alice, and the SID is read
    // only then so that it is hers.
    void SetUp() override {
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        alice.emplace("alice");
        sid = platform::currentUserSid();
    }
    // Optional because the switch to the account can be made only in SetUp, after the user has
    // been added.
    std::optional<ts::ScopedAccount> alice;
    std::string sid;
};

TEST_F(TrayIconTest, TheMenuHoldsTheStatusLineWhenThereIsOne) {
    Calls calls;
    TrayIcon tray(callbacksOf(calls));
    auto items = tray.menuItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].kind, Kind::status);
    EXPECT_EQ(items[0].text, "Non connecté");
    EXPECT_EQ(items[1].kind, Kind::separator);
    EXPECT_EQ(items[2].text, "Ouvrir Harbelle Nexory");
    EXPECT_TRUE(items[2].isDefault);
    EXPECT_EQ(items[3].kind, Kind::separator);
    EXPECT_EQ(items[4].text, "Quitter Harbelle Nexory");
    EXPECT_EQ(items[4].command, 2);

    // The menu is built afresh on each request. An empty status removes its line and the separator
    // after it, so 5 items become 3 and the open item moves to the front.
    calls.status.clear();
    items = tray.menuItems();
    ASSERT_EQ(items.size(), 3u) << "no status line and no separator before the main window exists";
    EXPECT_EQ(items[0].command, 1);

    // Takes command numbers, not positions in the menu: 1 opens and 2 quits, with or without the
    // status line.
    tray.choose(1);
    tray.choose(2);
    EXPECT_EQ(calls.opened, 1);
    EXPECT_EQ(calls.quits, 1);
}

TEST_F(TrayIconTest, TheTooltipIsTheOpenLabelWithoutItsFirstWord) {
    Calls calls;
    auto callbacks = callbacksOf(calls);
    {
        TrayIcon tray(callbacks);
        EXPECT_EQ(tray.tooltip(), "Harbelle Nexory");
        const auto icons = platform::notificationIcons(sid);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].tip, "Harbelle Nexory");
        EXPECT_EQ(icons[0].callbackMessage, trayCallbackMessage);
        EXPECT_TRUE(tray.added());
    }
    EXPECT_TRUE(platform::notificationIcons(sid).empty()) << "the icon goes with the tray";

    // A label of a single word has nothing to strip and is used whole.
    callbacks.openLabel = [] { return std::string("Open"); };
    EXPECT_EQ(TrayIcon(callbacks).tooltip(), "Open");
    // Without its first word the label is 200 characters; the tooltip keeps 127, as the Windows
    // field holds 128 units with the closing zero.
    callbacks.openLabel = [] { return std::string("x ") + std::string(200, 'y'); };
    EXPECT_EQ(TrayIcon(callbacks).tooltip(), std::string(127, 'y'));
    // Without a label callback the tray falls back to its own French label, for the tooltip and
    // the menu alike.
    callbacks.openLabel = nullptr;
    TrayIcon plain(callbacks);
    EXPECT_EQ(plain.tooltip(), "Harbelle Nexory");
    EXPECT_EQ(plain.menuItems()[2].text, "Ouvrir Harbelle Nexory");
}

TEST_F(TrayIconTest, BalloonsAreCutAndAClickActsOnTheLastOne) {
    Calls calls;
    TrayIcon tray(callbacksOf(calls));
    std::vector<bool> shown;
    // Title and text are cut to 63 and 255 units, one less than the Windows fields of 64 and 256,
    // which also hold the closing zero.
    tray.notify(std::string(70, 't'), std::string(300, 'x'), "product:aurelia", [&](bool s) { shown.push_back(s); });
    tray.notify("Deux", "Texte", "library", [&](bool s) { shown.push_back(s); });
    EXPECT_EQ(shown, (std::vector<bool>{true, true}));
    const auto balloons = platform::balloonsShown(sid);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[0].title, std::string(63, 't'));
    EXPECT_EQ(balloons[0].text, std::string(255, 'x'));
    EXPECT_EQ(balloons[0].flags, platform::niif::user | platform::niif::noSound | platform::niif::largeIcon);

    tray.handleEvent(platform::ninBalloonUserClick);
    tray.handleEvent(platform::wm::lButtonUp);
    tray.handleEvent(platform::wm::lButtonDblClk);
    // The first balloon's action is replaced by the second's, so the click reports only "library".
    // The two mouse events each open the window once.
    EXPECT_EQ(calls.actions, (std::vector<std::string>{"library"}));
    EXPECT_EQ(calls.opened, 2);
}

TEST_F(TrayIconTest, WithoutItsWindowTheTrayShowsNothing) {
    // Another window holds the tray's class: this tray gets none.
    auto taken = platform::MessageWindow::create(trayWindowClass, {});
    ASSERT_TRUE(taken);
    Calls calls;
    TrayIcon tray(callbacksOf(calls));
    EXPECT_FALSE(tray.added());
    // Both start at the opposite of the expected value, so the test also fails if the callback is
    // not run at all. A caller is told that nothing was shown instead of waiting for an answer.
    bool answered = false;
    bool shown = true;
    tray.notify("a", "b", "", [&](bool s) {
        answered = true;
        shown = s;
    });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(shown);
}

TEST_F(TrayIconTest, TheUsersClicksAndAShellRestartReachTheTray) {
    core_tests::startGui();
    Calls calls;
    TrayIcon tray(callbacksOf(calls));
    const auto icons = platform::notificationIcons(sid);
    ASSERT_EQ(icons.size(), 1u);
    // The click travels as a window message and reaches the tray only while messages are pumped,
    // hence the wait below instead of a direct check.
    ASSERT_EQ(platform::clickNotificationIcon(sid, icons[0], platform::wm::lButtonUp), platform::winerr::success);
    EXPECT_TRUE(core_tests::pumpUntil([&] { return calls.opened == 1; }));

    // A shell restart drops the icons, and the tray has to add its own again when it hears of it;
    // exactly one icon is expected, not a second beside the old.
    platform::restartNotificationArea(sid);
    EXPECT_TRUE(core_tests::pumpUntil([&] { return platform::notificationIcons(sid).size() == 1; }))
        << "the icon is added back";
    EXPECT_TRUE(tray.added());
}

}  // namespace
