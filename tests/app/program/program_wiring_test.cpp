// The program as app/program/ composes it, in this process: the application
// object's start-up on a fresh stand-in machine, then its main window (not
// shown) with the panel and the shell the program builds. Every hook holder
// and every page action the program must fill is looked at by name, so a
// hook left empty fails here rather than in front of a user.
//
// To add a hook: one line in `hookChecks` (process-wide holders, looked at
// after start-up and once the main window exists) or in `panelChecks` (the
// panel's and the shell's owner callbacks), or the member's name in
// `filledActions` (the shell's `ui::Actions`).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/actions/open_link.h"
#include "app/core/picture_decoder.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/core/settings_hooks.h"
#include "app/diagnostic/report/run.h"
#include "app/look/language_change.h"
#include "app/look/reduced_motion.h"
#include "app/panel/nexory_panel.h"
#include "app/pages/home/home_page.h"
#include "app/program/main_window.h"
#include "app/program/nexory_application.h"
#include "app/program/support_parts.h"
#include "app/program/update_part.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/support/help_services.h"
#include "app/support/inbox_engine.h"
#include "app/update/self_update.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "support/as_account.h"
#include "support/running_daw.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/program/program_in_process.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;

struct Check {
    const char* name;
    std::function<bool()> filled;
};

template <typename F>
bool set(const F& f) {
    return static_cast<bool>(f);
}

// The process-wide holders the start-up fills.
std::vector<Check> hookChecks() {
    return {
        {"languageHook", [] { return set(appearance::languageHook()); }},
        {"languageChangedHook", [] { return set(appearance::languageChangedHook()); }},
        {"help::services.openLink", [] { return set(help::services().openLink); }},
        {"help::services.copyText", [] { return set(help::services().copyText); }},
        {"help::services.log", [] { return set(help::services().log); }},
        {"help::services.diagnosticOptions", [] { return set(help::services().diagnosticOptions); }},
        {"help::services.runDiagnostic", [] { return set(help::services().runDiagnostic); }},
        {"help::services.sendRequest", [] { return set(help::services().sendRequest); }},
        {"help::services.agentLog", [] { return set(help::services().agentLog); }},
        {"pictureDecoder", [] { return pictureDecoder() == &decodePicture; }},
        {"inbox::engineHolder", [] { return inbox::engineHolder() != nullptr; }},
        {"folders::file", [] { return !folders::file().empty(); }},
        {"visualsFolder", [] { return !visualsFolder().empty(); }},
        {"notifyHook", [] { return set(notifyHook()); }},
        {"notificationSettingsHook", [] { return set(notificationSettingsHook()); }},
        {"reducedMotionHook", [] { return set(reducedMotionHook()); }},
        {"busyRuleHooks.agentServiceRunning", [] { return set(busyRuleHooks().agentServiceRunning); }},
        {"busyRuleHooks.readSilentSince", [] { return set(busyRuleHooks().readSilentSince); }},
        {"busyRuleHooks.writeSilentSince", [] { return set(busyRuleHooks().writeSilentSince); }},
        {"busyRuleHooks.log", [] { return set(busyRuleHooks().log); }},
        {"migrationLogHook", [] { return set(migrationLogHook()); }},
        {"dawRunningHook.check", [] { return set(dawRunningHook().check); }},
        {"notificationsSetting.get", [] { return set(notificationsSetting().get); }},
        {"notificationsSetting.set", [] { return set(notificationsSetting().set); }},
        {"loginItemSetting.get", [] { return set(loginItemSetting().get); }},
        {"loginItemSetting.set", [] { return set(loginItemSetting().set); }},
        {"updateReportsSetting.get", [] { return set(updateReportsSetting().get); }},
        {"updateReportsSetting.set", [] { return set(updateReportsSetting().set); }},
        {"checkUpdatesNowHook", [] { return set(checkUpdatesNowHook()); }},
        {"linkInstallationHook", [] { return set(linkInstallationHook()); }},
        {"usage::hooks.screen", [] { return set(usage::hooks().screen); }},
        {"usage::hooks.action", [] { return set(usage::hooks().action); }},
        {"usage::signInHook", [] { return set(usage::signInHook()); }},
        {"usage::installHook", [] { return set(usage::installHook()); }},
        {"usage::hookConsent", [] { return set(usage::hookConsent().get) && set(usage::hookConsent().set); }},
        {"usage::hookImprovement",
         [] { return set(usage::hookImprovement().get) && set(usage::hookImprovement().set); }},
        {"usage::hookApplies", [] { return set(usage::hookApplies()); }},
        {"usage::hookSaidNo", [] { return set(usage::hookSaidNo()); }},
        {"usage::hookAskAgain", [] { return set(usage::hookAskAgain()); }},
        {"usageHook", [] { return set(usageHook()); }},
        {"incidentHooks.event", [] { return set(incidentHooks().event); }},
        {"incidentHooks.incident", [] { return set(incidentHooks().incident); }},
        {"incidentHooks.outcome", [] { return set(incidentHooks().outcome); }},
    };
}

// Holders the main window's panel and shell fill when they are made.
std::vector<Check> windowHookChecks() {
    return {
        {"ui::openLinkHook", [] { return set(ui::openLinkHook()); }},
        {"ui::windowInFrontHook", [] { return set(ui::windowInFrontHook()); }},
        {"supportTokenSource", [] { return set(supportTokenSource()); }},
    };
}

// The owner callbacks of the panel and its shell.
std::vector<Check> panelChecks(NexoryPanel& panel) {
    ui::Shell& shell = *panel.shellView();
    return {
        {"panel.onLayout", [&] { return set(panel.onLayout); }},
        {"panel.onClose", [&] { return set(panel.onClose); }},
        {"panel.onRestyled", [&] { return set(panel.onRestyled); }},
        {"panel.onForeground", [&] { return set(panel.onForeground); }},
        {"panel.onRefreshStarted", [&] { return set(panel.onRefreshStarted); }},
        {"panel.onChoiceMade", [&] { return set(panel.onChoiceMade); }},
        {"panel.usageCounting", [&] { return set(panel.usageCounting); }},
        {"panel.onAppearanceApplied", [&] { return set(panel.onAppearanceApplied); }},
        {"panel.hostRequest", [&] { return set(panel.hostRequest); }},
        {"panel.onNotices", [&] { return set(panel.onNotices); }},
        {"shell.noticesChanged", [&] { return set(shell.noticesChanged); }},
        {"shell.pageShown", [&] { return set(shell.pageShown); }},
        {"shell.requestRead", [&] { return set(shell.requestRead); }},
        {"shell.themeChanged", [&] { return set(shell.themeChanged); }},
    };
}

// The shell's parts for installs and the migration: the installer and the
// engine are made with the places scan and the settings folder they need.
std::vector<Check> shellPartChecks(const ui::ShellParts& parts) {
    return {
        {"parts.installer", [&] { return set(parts.installer); }},
        {"parts.inventory", [&] { return set(parts.inventory); }},
        {"parts.migrationEngine", [&] { return set(parts.migrationEngine); }},
        {"parts.migrationView", [&] { return set(parts.migrationView); }},
        {"parts.places", [&] { return set(parts.places); }},
        {"parts.settingsFolder", [&] { return !parts.settingsFolder.empty(); }},
        {"parts.failureCauseHolds", [&] { return set(parts.failureCauseHolds); }},
        {"parts.services.dawBusy", [&] { return set(parts.services.dawBusy); }},
        {"parts.services.dawSilent", [&] { return set(parts.services.dawSilent); }},
    };
}

// What the program gives its self-update. Left to their defaults: the
// agent's version (the one told with the account), the clock (the wall
// clock) and whether a display is present (the desktop's own answer).
std::vector<Check> selfUpdateChecks(const SelfUpdateHost& host) {
    return {
        {"mainWindowExists", [&] { return set(host.mainWindowExists); }},
        {"mainWindowVisible", [&] { return set(host.mainWindowVisible); }},
        {"hideMainWindow", [&] { return set(host.hideMainWindow); }},
        {"shellWorking", [&] { return set(host.shellWorking); }},
        {"anyWindowVisible", [&] { return set(host.anyWindowVisible); }},
        {"foreground", [&] { return set(host.foreground); }},
        {"ready", [&] { return set(host.ready); }},
        {"trayIcon", [&] { return set(host.trayIcon); }},
        {"notify", [&] { return set(host.notify); }},
        {"updateInformation", [&] { return set(host.updateInformation); }},
        {"urgentNotice", [&] { return set(host.urgentNotice); }},
        {"noticesChanged", [&] { return set(host.noticesChanged); }},
        {"readAgain", [&] { return set(host.readAgain); }},
        {"refreshAccountOnce", [&] { return set(host.refreshAccountOnce); }},
        {"quit", [&] { return set(host.quit); }},
        {"trailNote", [&] { return set(host.trailNote); }},
        {"recordIncident", [&] { return set(host.recordIncident); }},
        {"resolveIncidents", [&] { return set(host.resolveIncidents); }},
        {"usageAction", [&] { return set(host.usageAction); }},
        {"internetReachable", [&] { return set(host.internetReachable); }},
        {"dawRunning", [&] { return set(host.dawRunning); }},
        {"replacedFile", [&] { return set(host.replacedFile); }},
        {"restartInto", [&] { return set(host.restartInto); }},
    };
}

#define ACTION(member) Check{#member, [&actions] { return set(actions.member); }}

// Every member of the shell's page actions the program fills. Not listed:
// `blocked` (the read-only preview's alone, checked empty below) and
// `openHelp`, which only the preview sets, to refuse.
std::vector<Check> filledActions(const ui::Actions& actions) {
    return {
        ACTION(support),        ACTION(refresh),          ACTION(help),
        ACTION(openMenu),       ACTION(show),             ACTION(say),
        ACTION(sync),           ACTION(signOut),          ACTION(openLink),
        ACTION(watchPurchase),  ACTION(install),          ACTION(installBeta),
        ACTION(backToPublic),   ACTION(progress),         ACTION(checking),
        ACTION(anyChecking),    ACTION(isCurrent),        ACTION(installAll),
        ACTION(queue),          ACTION(uninstall),        ACTION(loginItemOn),
        ACTION(setLoginItem),   ACTION(notificationsOn),  ACTION(setNotifications),
        ACTION(updateReportsOn), ACTION(setUpdateReports), ACTION(supportOn),
        ACTION(setUsageConsent), ACTION(usageApplies),    ACTION(improvementOn),
        ACTION(setImprovement), ACTION(usageActive),      ACTION(usageSaidNo),
        ACTION(askUsageAgain),  ACTION(notify),           ACTION(checkForUpdates),
        ACTION(folders),        ACTION(setCustomFolders), ACTION(chooseFolder),
        ACTION(applyFolders),   ACTION(formats),          ACTION(setChoosingFormats),
        ACTION(setFormat),      ACTION(removeUntickedFormats), ACTION(installWithFormats),
        ACTION(setProductFormats), ACTION(restore),       ACTION(retryMigration),
        ACTION(supportReinstall), ACTION(migrationPending), ACTION(startMigration), ACTION(resumeMigration),
        ACTION(dismissMoved),   ACTION(language),         ACTION(setLanguage),
        ACTION(removing),       ACTION(changeProductFormats), ACTION(runNotice),
    };
}

#undef ACTION

std::string emptyOnes(const std::vector<Check>& checks) {
    std::string names;
    for (const auto& check : checks)
        if (!check.filled()) names += std::string(names.empty() ? "" : ", ") + check.name;
    return names;
}

using ProgramWiringTest = program_tests::ProgramInProcessTest;

TEST_F(ProgramWiringTest, StartUpAndTheMainWindowFillEveryHook) {
    // Started at login: hidden, as most starts are.
    app->initialise("--login");
    EXPECT_EQ(emptyOnes(hookChecks()), "") << "left empty by the start-up";
    EXPECT_EQ(emptyOnes(selfUpdateChecks(selfUpdateHost(*app))), "") << "left empty for the self-update";

    app->ready(false);
    ASSERT_NE(app->mainWindow(), nullptr);
    auto* panel = this->panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->shellView(), nullptr);

    EXPECT_EQ(emptyOnes(hookChecks()), "") << "left empty once the main window exists";
    EXPECT_EQ(emptyOnes(windowHookChecks()), "") << "left empty by the main window";
    EXPECT_EQ(emptyOnes(panelChecks(*panel)), "") << "left empty by the program";
    EXPECT_EQ(emptyOnes(shellPartChecks(panel->shellView()->composition())), "") << "shell parts left empty";
    EXPECT_EQ(emptyOnes(filledActions(panel->shellView()->actions)), "") << "page actions left empty";
    // The read-only preview's refusal belongs to the public view alone.
    EXPECT_FALSE(panel->shellView()->actions.blocked);
}

// The options the help flow starts a diagnostic with, as the program fills
// them: this build's bundle identifier, and the folders where plug-ins
// already lie, as the places scan finds them.
TEST_F(ProgramWiringTest, DiagnosticOptionsCarryTheBundleAndTheFoundPlaces) {
    namespace reg = platform::reg;
    const std::string folder = "C:\\Studio Plug-ins";
    ASSERT_EQ(platform::createFolders(folder), 0u);
    auto key = reg::createKey(reg::Root::localMachine, "SOFTWARE\\VST", reg::allAccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(reg::setString(key->key, "VSTPluginsPath", folder, reg::typeSz), 0u);

    app->initialise("--login");
    ASSERT_TRUE(help::services().diagnosticOptions);
    const auto options = help::services().diagnosticOptions();
    EXPECT_EQ(options.bundleId, "store.torva.nexory.localtest");
    bool found = false;
    for (const auto& place : options.foundPlaces)
        found = found || (place.folder == folder && place.source == "vst-registry");
    EXPECT_TRUE(found) << options.foundPlaces.size() << " places found";
}

TEST_F(ProgramWiringTest, TheDawCheckSeesADawOfTheMachine) {
    app->initialise("--login");
    app->ready(false);
    const auto& check = dawRunningHook().check;
    ASSERT_TRUE(check);
    EXPECT_FALSE(check()) << "no DAW runs yet";

    const std::string held = "C:\\Users\\Public\\song.rpp";
    ASSERT_EQ(platform::writeFileReplacing(held, "song"), 0u);
    ts::RunningDaw reaper("reaper.exe", held, platform::accessRead, platform::shareAll);
    ASSERT_TRUE(reaper.held()) << reaper.status();
    EXPECT_TRUE(check());
    // The shell's question, kept for 2 s, hears it too.
    EXPECT_TRUE(askDawRunning(juce::Time::currentTimeMillis()));

    reaper.quit();
    EXPECT_FALSE(check());
}

// A diagnostic whose one section reads on after its run has returned, until
// the test lets it go.
class LateSection {
public:
    LateSection() {
        diagnostic::RunParts parts;
        parts.computer = [this](diagnostic::Env&, diagnostic::Section&) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return released; });
        };
        diagnostic::Options options;
        options.onlySections = {"computer"};
        const std::atomic<bool> cancelled{true};
        diagnostic::run(options, &cancelled, parts);
    }
    ~LateSection() { release(); }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
};

TEST_F(ProgramWiringTest, ShutdownWaitsForTheDiagnosticsSectionsAndSaysWhenItGaveUp) {
    using namespace std::chrono_literals;
    const std::string cut = "help: a part of the diagnostic was still reading when Nexory closed";
    app->initialise("--login");
    {
        LateSection late;
        ASSERT_EQ(diagnostic::sectionThreadsRunning(), 1);
        std::thread letGo([&] {
            std::this_thread::sleep_for(400ms);
            late.release();
        });
        const auto before = std::chrono::steady_clock::now();
        app->shutdown();
        app.reset();
        letGo.join();
        EXPECT_GE(std::chrono::steady_clock::now() - before, 350ms) << "the shutdown waited for the section";
        EXPECT_EQ(diagnostic::sectionThreadsRunning(), 0);
        EXPECT_EQ(ts::readHostFile(machine.host(programLogFile())).find(cut), std::string::npos);
    }

    // One that reads on past the 3 s is left with one line.
    app = std::make_unique<NexoryApplication>();
    app->initialise("--login");
    LateSection late;
    const auto before = std::chrono::steady_clock::now();
    app->shutdown();
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, 3s);
    EXPECT_LT(waited, 6s);
    EXPECT_NE(ts::readHostFile(machine.host(programLogFile())).find(cut), std::string::npos);
    late.release();
    app.reset();
    EXPECT_TRUE(look_tests::pumpUntil([] { return diagnostic::sectionThreadsRunning() == 0; }, 2000));
}

}  // namespace
