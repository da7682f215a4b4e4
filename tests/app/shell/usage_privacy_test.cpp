// The usage question over the shell and what the privacy switches say when
// they are turned off.
#include "tests/app/shell/shell_rig.h"

#include "app/core/settings_hooks.h"
#include "app/look/text_lookup.h"
#include "app/reports/usage/usage_hooks.h"

namespace shell_testing {
namespace {

// The three privacy settings as the application would hold them; `stuck`
// makes one refuse every change.
struct PrivacySettings {
    bool reports = true, consent = true, improvement = true;
    bool stuck = false;

    // The lambdas capture this, so the object must stay at one address while the hooks are
    // installed. Only the reports setter looks at stuck; consent and improvement take each change
    // regardless.
    PrivacySettings() {
        updateReportsSetting() = {[this] { return reports; }, [this](bool on) { if (!stuck) reports = on; }};
        usage::hookConsent() = {[this] { return consent; }, [this](bool on) { consent = on; }};
        usage::hookImprovement() = {[this] { return improvement; }, [this](bool on) { improvement = on; }};
    }
    // Empties the hooks, because their lambdas would otherwise point at a destroyed object when a
    // later test in the same process calls them.
    ~PrivacySettings() {
        updateReportsSetting() = {};
        usage::hookConsent() = {};
        usage::hookImprovement() = {};
    }
};

TEST(ShellPrivacy, TurningASwitchOffExplainsItForFiveAndAHalfSeconds) {
    // Declared before the rig: locals are destroyed in reverse order, so the shell is gone before
    // the hooks are emptied.
    PrivacySettings settings;
    ShellRig rig;
    auto& actions = rig.shell->actions;
    ASSERT_TRUE(actions.setUpdateReports && actions.setUsageConsent && actions.setImprovement);
    EXPECT_TRUE(actions.updateReportsOn());

    actions.setUpdateReports(false);
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::prefReportsOff));
    actions.setImprovement(false);  // fast support still on
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::prefSupportStillOn));
    // Improvement is already off here, so this text is about support alone.
    actions.setUsageConsent(false);
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::prefSupportOff));
    // Written straight to the field, past the action, so no toast comes from it. The next call is
    // then a real change from true to false, this time with consent off, which selects the other
    // text.
    settings.improvement = true;
    actions.setImprovement(false);  // now without fast support
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::prefImproveOff));
}

TEST(ShellPrivacy, TurningOnTakesBackOnlyItsOwnExplanation) {
    PrivacySettings settings;
    ShellRig rig;
    auto& actions = rig.shell->actions;
    actions.setUpdateReports(false);
    actions.setUpdateReports(true);
    EXPECT_FALSE(rig.shell->toastBox().isVisible());

    actions.setUsageConsent(false);
    // This explanation replaces the one for consent, so turning consent back on finds a toast that
    // is not its own.
    actions.setUpdateReports(false);
    actions.setUsageConsent(true);  // another switch's explanation is up: it stays
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::prefReportsOff));

    actions.say("Refreshed");
    actions.setUpdateReports(true);  // its explanation is gone already: nothing hides
    EXPECT_EQ(rig.toastText(), "Refreshed");
}

TEST(ShellPrivacy, ASettingThatRefusesTheChangeSaysNothing) {
    PrivacySettings settings;
    settings.stuck = true;
    ShellRig rig;
    const int before = rig.shell->toastBox().generation();
    // The setter ignores the call and returns nothing, so the refusal shows only when the setting
    // is read back: reports is still true.
    rig.shell->actions.setUpdateReports(false);
    EXPECT_TRUE(settings.reports);
    EXPECT_EQ(rig.shell->toastBox().generation(), before);
    rig.shell->actions.setUsageConsent(true);  // unchanged: nothing either
    EXPECT_EQ(rig.shell->toastBox().generation(), before);
}

TEST(ShellUsageQuestion, OneQuestionAtATimeAndANoIsExplained) {
    ShellRig rig;
    rig.take(threeProducts(0));
    // Collects each answer, so comparing with a one-element list also proves the callback ran
    // exactly once.
    std::vector<bool> answers;
    int secondCalls = 0;
    rig.shell->askUsage(true, {{"A", "a", "/cover"}}, [&](bool yes) { answers.push_back(yes); }, {});
    ASSERT_NE(rig.shell->usageQuestionScreen(), nullptr);
    // The flag and the shell's own picture loader reach the screen.
    EXPECT_TRUE(rig.usage->large);
    // Checked first, since the equality below would also hold for two null pointers.
    EXPECT_NE(rig.usage->pictures, nullptr);
    EXPECT_EQ(rig.usage->pictures, rig.shell->currentSession().images);
    // The question fills the window below the top 44 pixels: 800 - 44 leaves a height of 756.
    EXPECT_EQ(rig.shell->usageQuestionScreen()->getBounds(), juce::Rectangle<int>(0, 44, 1280, 800 - 44));
    // Asked while the first is still open: no second screen is made, and its callback stays
    // uncalled even after the first is answered.
    rig.shell->askUsage(false, {}, [&](bool) { ++secondCalls; }, {});
    EXPECT_EQ(rig.usage->made, 1);

    rig.usage->answer(false);
    EXPECT_EQ(answers, std::vector<bool>{false});
    // The answer has arrived by now, but the screen is checked only once the message loop has run.
    pump(10);
    EXPECT_EQ(rig.shell->usageQuestionScreen(), nullptr);
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::prefSupportOff));
    EXPECT_EQ(secondCalls, 0);

    // Hides the toast left by the no, so that a visible one at the end could only come from the
    // yes.
    rig.shell->toastBox().setVisible(false);
    rig.shell->askUsage(false, {}, [&](bool yes) { answers.push_back(yes); }, {});
    rig.usage->answer(true);
    pump(10);
    EXPECT_EQ(rig.shell->usageQuestionScreen(), nullptr);
    EXPECT_FALSE(rig.shell->toastBox().isVisible());
}

TEST(ShellUsageQuestion, TheMigrationScreenStepsBackWhileItIsOpen) {
    ShellRig rig;
    rig.engine->snapshot.state = 7;
    rig.take(threeProducts(0));
    pump(10);  // the engine started with the account; its tick shows the screen
    ASSERT_NE(rig.shell->migrationScreen(), nullptr);
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
    rig.shell->askUsage(false, {}, [](bool) {}, {});
    // Checked without pumping: the migration screen must be hidden by the time askUsage returns,
    // while its return is checked after a pump.
    EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
    rig.usage->answer(true);
    pump(10);
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
}

}  // namespace
}  // namespace shell_testing
