// The page actions copied from the application's settings hooks: the
// notifications switch against the system's permission, and the language.
#include "tests/app/shell/shell_rig.h"

#include "app/core/settings_hooks.h"
#include "app/look/language_change.h"

namespace shell_testing {
namespace {

// Drives the shell's notification and language actions through process-wide hooks that record into
// locals of each test. The notification hooks are filled before a rig is built, since the shell
// leaves a settings action empty when its hook is unfilled. Each test clears its hooks at the end,
// because their lambdas hold references to those locals.
TEST(ShellSettingsActions, NotificationsFollowTheSystemsPermission) {
    bool on = false;
    int notified = 0, settingsOpened = 0;
    notificationsSetting() = {[&on] { return on; }, [&on](bool value) { on = value; }};
    notifyHook() = [&notified] { ++notified; };
    notificationSettingsHook() = [&settingsOpened] { ++settingsOpened; };
    // Permission 0 calls the notify hook once and shows the switch off while the session says on;
    // 1 calls neither hook and shows it on; 2 opens the settings once and shows it off.
    const struct {
        int permission;
        int notified, settings;
        bool shownOn, sessionOn;
    } cases[] = {{0, 1, 0, false, true}, {1, 0, 0, true, false}, {2, 0, 1, false, false}};
    for (const auto& c : cases) {
        notified = settingsOpened = 0;
        // Starting from false makes the later check prove that this case stored the value.
        on = false;
        notificationPermission() = c.permission;
        ShellRig rig;
        ASSERT_TRUE(rig.shell->actions.setNotifications);
        rig.shell->actions.setNotifications(true);
        EXPECT_TRUE(on);
        EXPECT_EQ(notified, c.notified) << c.permission;
        EXPECT_EQ(settingsOpened, c.settings) << c.permission;
        EXPECT_EQ(rig.shell->actions.notificationsOn(), c.shownOn) << c.permission;
        EXPECT_EQ(rig.shell->currentSession().notificationsOn, c.sessionOn) << c.permission;
    }
    notificationsSetting() = {};
    notifyHook() = nullptr;
    notificationSettingsHook() = nullptr;
    notificationPermission() = 1;
}

TEST(ShellSettingsActions, ALanguageChangeIsRecordedAndPostedOnlyWhenItChanges) {
    ShellRig rig;
    Gestures gestures;
    std::vector<appearance::Language> switched;
    appearance::languageChangedHook() = [&switched](appearance::Language l) { switched.push_back(l); };
    // Set directly, so the first call below asks for the language already in use.
    appearance::currentLanguage = appearance::Language::french;
    rig.shell->actions.setLanguage(appearance::Language::french);
    pump(10);
    EXPECT_TRUE(gestures.written.empty());
    EXPECT_TRUE(switched.empty());

    rig.shell->actions.setLanguage(appearance::Language::english);
    EXPECT_TRUE(switched.empty());  // never inside the click
    // The hook runs from the message queue, so it is seen only after pumping.
    pump(10);
    EXPECT_EQ(switched, std::vector<appearance::Language>{appearance::Language::english});
    ASSERT_EQ(gestures.written.size(), 1u);
    EXPECT_EQ(gestures.written[0].step, "language");
    EXPECT_EQ(gestures.written[0].detail, "english");
    appearance::languageChangedHook() = nullptr;
}

}  // namespace
}  // namespace shell_testing
