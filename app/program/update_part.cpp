/*
 * Connects the self-update and the update reminders to the application. selfUpdateHost() turns the
 * application into a set of callbacks, and addSelfUpdate() fills the slots that initialise(), the
 * periodic tick and shutdown() run. Both objects live in shared boxes that the slots hold, so a
 * slot can be filled before its object exists and finds an empty box after release. Window and
 * panel are looked up at each call, because they come later than the self-update and may be
 * missing.
 */
#include "app/program/update_part.h"

#include <memory>

#include "app/actions/busy_flag.h"
#include "app/core/app_settings.h"
#include "app/core/data_folders.h"
#include "app/core/service_hooks.h"
#include "app/core/user_files.h"
#include "app/install/windows/daw_busy.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/program/nexory_application.h"
#include "app/reports/incidents/incident.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/update/relaunch.h"
#include "app/update/self_update.h"
#include "app/update/update_reminders.h"

namespace torva::nexory {
namespace {

// Null when there is no window yet or when its content is not a NexoryPanel, so each caller has to
// test the result.
NexoryPanel* panelOf(NexoryApplication& app) {
    auto* window = app.mainWindow();
    return window != nullptr ? dynamic_cast<NexoryPanel*>(&window->panel()) : nullptr;
}

// Looks at every component on the desktop, not only the main window, so an open dialog or menu of
// the program counts too.
bool anyTopLevelWindowVisible() {
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent(i); component != nullptr && component->isVisible()) return true;
    return false;
}

// What the update pass reaches of the program beyond its own folder.
updates::PassEnvironment passEnvironment() {
    updates::PassEnvironment env;
    env.installationRunning = [] { return shellWorking.load(); };
    env.dawInUse = []() -> std::optional<std::string> {
        // No value means that no DAW is running; otherwise the text gives the reason to wait.
        if (!isDawRunning()) return std::nullopt;
        return dawBusyReason();
    };
    return env;
}

}  // namespace

// The callbacks keep a reference to app, so whoever holds the host must be gone before the
// application is. The release slot sees to that for the self-update.
SelfUpdateHost selfUpdateHost(NexoryApplication& app) {
    SelfUpdateHost host;
    host.mainWindowExists = [&app] { return app.mainWindow() != nullptr; };
    host.mainWindowVisible = [&app] {
        auto* window = app.mainWindow();
        // A minimised window counts as not visible, although the framework still reports it as
        // such.
        return window != nullptr && window->isVisible() && !window->isMinimised();
    };
    host.hideMainWindow = [&app] {
        if (auto* window = app.mainWindow()) window->setVisible(false);
    };
    host.shellWorking = [&app] {
        auto* window = app.mainWindow();
        return window != nullptr && window->panel().working();
    };
    host.anyWindowVisible = anyTopLevelWindowVisible;
    host.foreground = [] { return juce::Process::isForegroundProcess(); };
    host.ready = [&app](std::optional<bool> show) { app.ready(show); };
    // Only a starting value: addSelfUpdate() replaces it with the application's own start mode.
    host.showAtStart = true;
    host.trayIcon = [&app] { return app.tray() != nullptr && app.tray()->added(); };
    // As in the application's balloonRequest(), a missing tray is answered with false, so the
    // self-update is not left waiting.
    host.notify = [&app](const juce::String& title, const juce::String& body, const juce::String& link,
                         std::function<void(bool)> done) {
        if (auto* tray = app.tray())
            tray->notify(title.toStdString(), body.toStdString(), link.toStdString(), std::move(done));
        else if (done)
            done(false);
    };
    host.updateInformation = [&app](const std::string& version, const std::string& page, std::int64_t verifiedAt) {
        if (auto* window = app.mainWindow())
            window->panel().updateInformation(juce::String::fromUTF8(version.c_str()),
                                              juce::String::fromUTF8(page.c_str()), verifiedAt);
    };
    host.urgentNotice = [&app](const juce::String& title, const juce::String& link) {
        // An empty title takes the link away as well: a call with "" and some link passes two
        // empty texts to the panel.
        if (auto* panel = panelOf(app)) panel->updateNoticeInto(title, title.isEmpty() ? juce::String() : link);
    };
    host.noticesChanged = [&app] {
        auto* panel = panelOf(app);
        // The shell view can be missing even when the panel exists, so both are tested.
        if (auto* shell = panel != nullptr ? panel->shellView() : nullptr) {
            shell->refreshNotices();
            shell->refreshPage();
        }
    };
    host.readAgain = [&app] {
        auto* panel = panelOf(app);
        if (auto* shell = panel != nullptr ? panel->shellView() : nullptr; shell != nullptr && shell->requestRead)
            shell->requestRead();
    };
    host.refreshAccountOnce = [&app] {
        if (auto* window = app.mainWindow()) window->panel().refreshAccountOnce();
    };
    host.quit = [] { juce::JUCEApplicationBase::quit(); };
    // The incident hooks are read at each call. They are emptied early in shutdown, and this and
    // the two incident callbacks below then do nothing.
    host.trailNote = [](std::string_view word) {
        if (auto& note = incidentHooks().event) note(word);
    };
    // A failed or refused self-update becomes a "nexoryUpdate" incident;
    // the recorder completes, scrubs and queues it.
    host.recordIncident = [](const UpdateIncident& update) {
        auto& record = incidentHooks().incident;
        if (!record) return;
        incidents::Incident incident;
        incident.kind = update.kind;
        incident.cause = update.cause;
        incident.detail = update.detail;
        incident.productVersion = update.productVersion;
        record(std::move(incident));
    };
    host.resolveIncidents = [](const std::vector<std::string>& kinds) {
        if (auto& outcome = incidentHooks().outcome) outcome(kinds, {}, {}, {});
    };
    host.usageAction = [](const char* action, const char* outcome) {
        if (auto& hook = usage::hooks().action) hook(action, outcome, 0);
    };
    host.internetReachable = [] { return internetReachable(); };
    host.dawRunning = [] { return askDawRunning(juce::Time::currentTimeMillis()); };
    host.replacedFile = [] { return updates::runningFromReplacedFile(); };
    host.restartInto = [](const std::string& program, bool windowShown) {
        return updates::restartInstalledProgram(program, windowShown);
    };
    return host;
}

namespace {

// The bell's plug-in updates, as the reminders read them.
std::vector<ReminderNotice> reminderNotices(const std::vector<ui::Notice>& notices) {
    std::vector<ReminderNotice> list;
    // Keeps only complete updates. Of one complete update, one incomplete update and one notice of
    // another kind, just the first is passed on.
    for (const auto& notice : notices)
        if (notice.kind == ui::Notice::update && !notice.incomplete)
            list.push_back({notice.key.toStdString(), notice.title.toStdString(), notice.to.toStdString()});
    return list;
}

}  // namespace

void addSelfUpdate(NexoryApplication& app) {
    // A shared box around a unique_ptr: the slots share the box, while the object inside can be
    // made late and destroyed at release even though slots still hold the box.
    auto held = std::make_shared<std::unique_ptr<SelfUpdate>>();
    auto reminders = std::make_shared<std::unique_ptr<UpdateReminderKeeper>>();
    auto& parts = app.parts();
    // Makes the self-update on first use and returns the same one afterwards. The first start-up
    // slot to call it fixes showAtStart, so the start mode has to be known by then.
    const auto made = [&app, held]() -> SelfUpdate& {
        if (!*held) {
            auto host = selfUpdateHost(app);
            host.showAtStart = app.startsVisible();
            *held = std::make_unique<SelfUpdate>(std::move(host), userDataFolder(), appsettings::storeOrigin,
                                                 updates::runningVersion(), passEnvironment());
        }
        return **held;
    };

    parts.updateAlerts = [made] { made().loadAlerts(); };
    parts.reportSender = [made] { made().makeReportSender(); };
    parts.continueUpdate = [made, held] {
        made().continueUpdate();
        // The hook is process-wide and would keep the box alive, so it holds it weakly. It tests
        // both that the box exists and that it is still filled.
        std::weak_ptr<std::unique_ptr<SelfUpdate>> weak = held;
        linkInstallationHook() = [weak](const juce::String& account, const std::string& agentVersion) {
            if (const auto s = weak.lock(); s && *s) (*s)->startInstallationLink(account, agentVersion);
        };
    };
    parts.updateController = [&app, made, held] {
        auto& self = made();
        // Comes before makeController(), at a point where initialise() has already run the other
        // parts' start-up slots.
        self.partsStarted();
        self.makeController();
        std::weak_ptr<std::unique_ptr<SelfUpdate>> weak = held;
        // Gives the self-update or null. The control's functions go through it, so a call after
        // release answers false or 0, or does nothing.
        const auto live = [weak]() -> SelfUpdate* {
            const auto s = weak.lock();
            return s && *s ? s->get() : nullptr;
        };
        ApplicationParts::UpdateControl control;
        control.inProgress = [live] { return live() != nullptr && live()->busy(); };
        // The controller's phase as a number, and 0 as long as there is no controller.
        control.type = [live] {
            auto* s = live();
            return s != nullptr && s->controller() != nullptr ? static_cast<int>(s->controller()->state().phase) : 0;
        };
        control.check = [live] {
            if (auto* s = live()) s->checkNow();
        };
        control.checkOnShow = [live] { return live() != nullptr && live()->checkOnShow(); };
        control.checkInBackground = [live] {
            if (auto* s = live()) s->checkInBackground();
        };
        // Assigned last and complete. Its presence is what tells initialise() to leave the first
        // ready() to the self-update.
        app.parts().updates = std::move(control);
    };
    // The ticks look into the box and never call made(), so a tick can't create a self-update
    // before start-up or after release.
    parts.tick = [held] {
        if (*held) (*held)->alertTick();
    };
    parts.tickAfterUsage = [held] {
        if (*held) (*held)->checkTick();
    };
    // What another part put into this slot still runs, and runs first.
    auto earlier = parts.mainWindowMade;
    parts.mainWindowMade = [&app, held, reminders, earlier] {
        if (earlier) earlier();
        // Told before the panel is looked up, so the self-update learns of the window whatever its
        // content is.
        if (*held) (*held)->windowMade();
        auto* panel = panelOf(app);
        if (panel == nullptr) return;
        std::weak_ptr<std::unique_ptr<SelfUpdate>> updating = held;
        // The panel outlives the self-update at shutdown, since the window is reset after release.
        // Work that ends in between finds an empty box.
        panel->onWorkEnded = [updating] {
            if (const auto s = updating.lock(); s && *s) (*s)->workEnded();
        };
        *reminders = std::make_unique<UpdateReminderKeeper>(userDataFolder());
        std::weak_ptr<std::unique_ptr<UpdateReminderKeeper>> weak = reminders;
        // Called with the panel's list of notices. The keeper and the panel are both looked up
        // again, as either may be gone by then.
        panel->onNotices = [&app, weak](const std::vector<ui::Notice>& notices) {
            const auto keeper = weak.lock();
            auto* panelNow = panelOf(app);
            if (!keeper || !*keeper || panelNow == nullptr) return;
            // Reminders need a way to show them and no marker file that turns notifications off.
            const bool allowed = panelNow->hostRequest != nullptr && !markerPresent(noNotificationsFile());
            (*keeper)->remindOfUpdates(
                reminderNotices(notices), accountKey(panelNow->accountEmail()), allowed,
                [&app](const juce::String& title, const juce::String& body, const juce::String& link,
                       std::function<void(bool)> done) {
                    // The panel is looked up once more because the keeper may call this later than
                    // the notices came; without one the reminder is answered with false.
                    auto* p = panelOf(app);
                    if (p != nullptr && p->hostRequest)
                        p->hostRequest(title.toStdString(), body.toStdString(), link.toStdString(), std::move(done));
                    else if (done)
                        done(false);
                },
                [] { return askDawRunning(juce::Time::currentTimeMillis()); }, juce::Time::currentTimeMillis() / 1000);
        };
    };
    // Earlier releases run first, then the process-wide hook is emptied, and only then are the
    // keeper and the self-update destroyed, so no new call comes in through the hook.
    auto earlierRelease = parts.release;
    parts.release = [held, reminders, earlierRelease] {
        if (earlierRelease) earlierRelease();
        linkInstallationHook() = {};
        reminders->reset();
        held->reset();
    };
}

}  // namespace torva::nexory
