/*
 * Checks the notification area from both ends: a program adds, changes and removes its icon, and
 * the shell side lists icons and balloons by user SID and sends clicks back. An icon depends on a
 * live window of its class, and clicks reach that window as posted messages, which Inbox collects
 * for the test to wait on. The fixture runs as alice, so the area under test is hers.
 */
#include "platform/shell/notification_area.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/security/accounts.h"
#include "platform/base/machine.h"
#include "platform/security/security_standin.h"
#include "platform/shell/message_window.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using namespace std::chrono_literals;
namespace winerr = platform::winerr;

// What a window received, waited for from the test's thread.
class Inbox {
public:
    // The handler keeps a pointer to this Inbox, so the Inbox has to outlive the window. The tests
    // declare it first, which destroys it last.
    platform::MessageWindow::Handler handler() {
        return [this](const platform::WindowMessage& m) {
            const std::lock_guard lock(mutex_);
            messages_.push_back(m);
            arrived_.notify_all();
        };
    }
    // Waits up to five seconds for count messages in total and returns a copy of all so far.
    // Nothing is taken out, so a later call counts from the first message again. After a timeout
    // the result is shorter, so callers check the size.
    std::vector<platform::WindowMessage> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping too, so messages that came in before this call
        // are not missed.
        arrived_.wait_for(lock, 5s, [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<platform::WindowMessage> messages_;
};

class NotificationAreaTest : public testing_support::MachineTest {
protected:
    // The order matters: the account must exist before the test can act as alice, and the SID is
    // read while it does. A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        alice.emplace("alice");
        sid = platform::currentUserSid();
        ASSERT_FALSE(sid.empty());
    }

    // Window class and id stay the same in each call, so add, modify and remove all mean one icon.
    // The flags differ by call.
    platform::NotifyIconData icon(std::uint32_t flags) const {
        platform::NotifyIconData data;
        data.windowClass = "TrayTestWindow";
        data.id = 1;
        data.flags = flags;
        data.callbackMessage = platform::wm::app + 41;
        data.iconSize = 16;
        data.tip = "Harbelle Nexory";
        return data;
    }

    // Optional so that a test can stop being alice before its end; sid stays valid after that.
    std::optional<testing_support::ScopedAccount> alice;
    std::string sid;
};

TEST_F(NotificationAreaTest, IconsBelongToLiveWindowsAndCarryTheirClicksBack) {
    using namespace platform;
    // No window of that class: the icon is refused.
    EXPECT_FALSE(shellNotifyIcon(nim::add, icon(nif::message | nif::icon | nif::tip)));

    Inbox inbox;
    auto window = MessageWindow::create("TrayTestWindow", inbox.handler());
    ASSERT_TRUE(window) << window.error();
    EXPECT_EQ(MessageWindow::create("TrayTestWindow", {}).error(), winerr::alreadyExists);

    ASSERT_TRUE(shellNotifyIcon(nim::add, icon(nif::message | nif::icon | nif::tip)));
    EXPECT_FALSE(shellNotifyIcon(nim::add, icon(nif::message))) << "an icon is added once";
    const auto icons = notificationIcons(sid);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, "Harbelle Nexory");
    EXPECT_EQ(icons[0].iconSize, 16);

    // A click arrives as the icon's own callbackMessage, with the icon id in wParam and the mouse
    // or balloon event in lParam. That is how one window tells its icons and their events apart.
    ASSERT_EQ(clickNotificationIcon(sid, icons[0], wm::rButtonUp), winerr::success);
    ASSERT_EQ(clickNotificationIcon(sid, icons[0], ninBalloonUserClick), winerr::success);
    const auto received = inbox.waitFor(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, wm::app + 41);
    EXPECT_EQ(received[0].wParam, 1u);
    EXPECT_EQ(received[0].lParam, wm::rButtonUp);
    EXPECT_EQ(received[1].lParam, ninBalloonUserClick);

    auto balloon = icon(nif::info);
    balloon.infoTitle = "Titre";
    // The tab and the line break must come back unchanged. They are also what separates fields and
    // ends the record in the icons.txt text forged in the last test.
    balloon.info = "Deux\tlignes\nici";
    balloon.infoFlags = niif::user | niif::noSound;
    ASSERT_TRUE(shellNotifyIcon(nim::modify, balloon));
    const auto balloons = balloonsShown(sid);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, "Titre");
    EXPECT_EQ(balloons[0].text, "Deux\tlignes\nici");
    EXPECT_EQ(balloons[0].flags, niif::user | niif::noSound);
    EXPECT_GT(balloons[0].shownAt, 0);

    // Removal needs no flags, as window class and id are enough to find the icon.
    ASSERT_TRUE(shellNotifyIcon(nim::remove, icon(0)));
    EXPECT_TRUE(notificationIcons(sid).empty());
    EXPECT_FALSE(shellNotifyIcon(nim::modify, balloon)) << "no icon to show a balloon on";
}

TEST_F(NotificationAreaTest, RestartingTheShellDropsTheIconsAndTellsEveryWindow) {
    using namespace platform;
    Inbox inbox;
    auto window = MessageWindow::create("TrayTestWindow", inbox.handler());
    ASSERT_TRUE(window);
    ASSERT_TRUE(shellNotifyIcon(nim::add, icon(nif::message)));

    restartNotificationArea(sid);
    EXPECT_TRUE(notificationIcons(sid).empty());
    const auto received = inbox.waitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, registerWindowMessage("TaskbarCreated"));
    EXPECT_EQ(registerWindowMessage("taskbarcreated"), registerWindowMessage("TaskbarCreated"));
    // Registered messages have numbers from 0xC000 up, so they cannot collide with a callback
    // number based on wm::app.
    EXPECT_GE(received[0].message, 0xC000u);
}

TEST_F(NotificationAreaTest, MessagesReachOnlyLiveWindows) {
    using namespace platform;
    EXPECT_EQ(postWindowMessage(sid, "NoSuchWindow", {1, 2, 3}), winerr::invalidWindowHandle);
    EXPECT_EQ(MessageWindow::create("bad/name", {}).error(), winerr::invalidName);
    {
        // The window has no handler, and posting to it still succeeds: the result tells that the
        // window exists, not that its program did something with the message.
        auto window = MessageWindow::create("ShortLived", {});
        ASSERT_TRUE(window);
        EXPECT_EQ(postWindowMessage(sid, "ShortLived", {1, 2, 3}), winerr::success);
    }
    EXPECT_EQ(postWindowMessage(sid, "ShortLived", {1, 2, 3}), winerr::invalidWindowHandle);
}

// Another user's files where an earlier machine kept alice's area (a folder
// every account could write) show the administrator nothing: her area is
// in her own profile, which bob cannot enter.
TEST_F(NotificationAreaTest, AnotherUsersFilesAreNeverHerArea) {
    using namespace platform;
    if (!accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    // Lets bob's uid pass through the machine's root folder, so that what stops him is the
    // protection further down.
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    ASSERT_TRUE(addInteractiveUser("bob"));
    const auto shared = machine.root() / "shell";
    const auto hers = machine.host(localAppDataFolder("alice")) / "Microsoft" / "Windows" / "Notifications";
    testing_support::AccountWorker bob("bob", [&] {
        // A forged icon owned by his own live process, wherever he can put it.
        const std::string forged = "TorvaNexoryTray\t1\t32809\t16\tHarbelle Nexory (forged)\t" +
                                   std::to_string(::getpid()) + "\n";
        // Errors are ignored on purpose, since bob may be refused in either folder. What counts is
        // that nothing he manages to write is listed as alice's.
        for (const auto& folder : {shared / sid, hers}) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            std::ofstream(folder / "icons.txt") << forged;
        }
        return winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    alice.reset();  // the administrator looks, as the machine tool does
    EXPECT_TRUE(notificationIcons(sid).empty());
}

}  // namespace
