/*
 * Runs the desktop program from start to exit. The constructor lets the parts fill their slots in
 * parts_, initialise() sets up the look, language, hooks and tray and then runs those slots in a
 * fixed order, and ready() makes the window the first time it is needed. Later starts, the tray,
 * notices and the self-update all reach the window through showWindow() or ready(), with
 * startVisible_ and requestedProduct_ carrying what was asked until the window exists. shutdown()
 * takes everything down in an order that keeps each object alive until its last user has ended.
 */
#include "app/program/nexory_application.h"

#include "app/core/login_item.h"
#include "app/core/marker_settings.h"
#include "app/core/picture_decoder.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/core/start_mode.h"
#include "app/core/user_files.h"
#include "app/install/install_steps.h"
#include "app/install/windows/daw_busy.h"
#include "app/look/appearance_apply.h"
#include "app/look/appearance_document.h"
#include "app/look/appearance_file.h"
#include "app/look/choice_files.h"
#include "app/look/language.h"
#include "app/look/language_change.h"
#include "app/look/look_and_feel.h"
#include "app/look/paint_ahead.h"
#include "app/look/reduced_motion.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/program/incidents_part.h"
#include "app/program/main_panel.h"
#include "app/program/main_window.h"
#include "app/program/support_parts.h"
#include "app/program/update_part.h"
#include "app/program/usage_part.h"
#include "app/update/relaunch.h"
#include "common/names/names.h"
#include "platform/base/machine.h"
#include "platform/base/ui_language.h"
#include "platform/base/win_path.h"
#include "platform/processes/process.h"

namespace torva::nexory {
namespace {

// One minute. The timer's first tick also comes a full minute after initialise() starts it, so
// nothing at start-up may rely on a tick.
constexpr int tickMs = 60000;
// Used in ready() for the first account read when the window is made while updateSettled_ is still
// false.
constexpr int accountStatusDelayMs = 2000;
const juce::String productName = "Harbelle Nexory";

juce::int64 nowMs() { return juce::Time::currentTimeMillis(); }

std::string utf8(const juce::String& text) { return text.toStdString(); }

}  // namespace

NexoryApplication::NexoryApplication() {
    // The main window's panel.
    panelFactory_ = makeMainPanel;
    // The order of the adders counts, because a later one may wrap the function it finds in a
    // slot. addSelfUpdate, for one, keeps the release it finds and runs it before its own.
    addSupportParts(parts_);
    addUsage(*this);
    // The incidents chain onto the self-update's tick and release.
    addSelfUpdate(*this);
    addIncidents(*this);
    // A self-update starts the new program while the old one still ends.
    updates::waitForPreviousProcess(getCommandLineParameters().toStdString());
}

// Repeats the order of shutdown(), after which the resets find null pointers and do nothing. The
// tray goes first because its callbacks read the window, and the look and feel goes last because
// components may still be using it.
NexoryApplication::~NexoryApplication() {
    tray_.reset();
    window_.reset();
    lookAndFeel_.reset();
    requestedProduct_.clear();
    retry_.callback = nullptr;
    crashRetry_.callback = nullptr;
    retry_.stopTimer();
    crashRetry_.stopTimer();
}

const juce::String NexoryApplication::getApplicationName() { return productName; }

const juce::String NexoryApplication::getApplicationVersion() { return names::version; }

// Runs on the message thread. Steps further down depend on earlier ones: the theme comes before
// the look, the tray before the second hooks, and the start mode before the parts' slots.
void NexoryApplication::initialise(const juce::String& commandLine) {
    // One program per user: a later start hands its command line over and ends.
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    instance_ = SingleInstance::claim(
        commandLine,
        [](const juce::String& line) {
            // callAsync moves the hand-over to the message thread, where windows must be handled.
            // The application is looked up again when the message runs, so nothing is called if it
            // has gone by then.
            juce::MessageManager::callAsync([line] {
                if (auto* app = dynamic_cast<NexoryApplication*>(juce::JUCEApplicationBase::getInstance()))
                    app->anotherInstanceStarted(line);
            });
        },
        outcome);
    // quit() only asks the message loop to end, so the return is needed to keep this start from
    // making a tray or running the parts. shutdown() still follows and has to cope with members
    // that were never made.
    if (outcome == SingleInstance::Outcome::handedOver) {
        handedOver_ = true;
        quit();
        return;
    }

    defaultAppearance = commandLine.contains("--default-appearance");
    if (!defaultAppearance) {
        const juce::var document = appearance::readAppearanceFile();
        if (document.isObject()) appearance::apply(document);
    }
    const std::string folder = appearance::settingsFolder();
    appearance::keepUnreadableTheme(folder);
    const auto theme = appearance::studioTheme(folder);
    // Dark is the default: with no theme present, !present is true and gives dark. Only a theme
    // that is present and not dark gives light.
    appearance::applyStudioTheme(!theme.present || theme.dark);
    auto look = std::make_unique<console::LookAndFeel>();
    look->applyColours();
    // The framework keeps just the raw pointer. Moving the unique_ptr into lookAndFeel_ leaves the
    // address unchanged, so the object must live until shutdown() takes the default back.
    juce::LookAndFeel::setDefaultLookAndFeel(look.get());
    lookAndFeel_ = std::move(look);

    // The system's interface language, as readLanguage's proposal takes it.
    const bool systemFrench = platform::primaryLanguage(platform::userDefaultUiLanguage()) == 12;  // LANG_FRENCH
    const auto language = appearance::readLanguage(folder, systemFrench ? "fr" : "en");
    appearance::currentLanguage.store(language.language);
    // A guessed language is passed on with true, while the two language hooks pass false for a
    // language that was set. A guess also leaves languageToChoose on, just as a pending choice
    // does.
    if (language.guessed) appearance::languageFile(language.language, true);
    languageToChoose = language.pending || language.guessed;

    clearLeftoverTempFolders();
    fillFirstHooks();
    if (parts_.supportInbox) parts_.supportInbox();

    folders::file() = userFile("install-folders.json");
    visualsFolder() = userFile("visuals");

    const auto mode = startModeOf(commandLine, takeRelaunchMarker(nowMs() / 1000));
    // Must be set before the parts' slots run: the self-update is made by the first slot that
    // needs it and copies startsVisible() at that moment.
    startVisible_ = mode.startVisible;
    requestedProduct_ = mode.requestedProduct;

    TrayCallbacks tray;
    tray.statusText = [this] { return trayTooltip(); };
    tray.open = [this] { showWindow(); };
    tray.quit = [] { juce::JUCEApplicationBase::quit(); };
    // The labels are functions, not fixed texts, so each call looks the text up again and follows
    // a change of language.
    tray.openLabel = [] { return utf8(ui::textWith(ui::Text::menuOpen, {{"app", productName}})); };
    tray.quitLabel = [] { return utf8(ui::textWith(ui::Text::menuQuit, {{"app", productName}})); };
    tray.noticeAction = [this](const std::string& action) { openNoticeAction(action); };
    tray_ = std::make_unique<TrayIcon>(std::move(tray));

    // Needs tray_: without it the first reading of the notification state would be skipped.
    fillSecondHooks();

    applyLoginItem();
    notificationsSetting() = {[] { return notificationsOn(); }, [](bool on) { setNotifications(on); }};
    loginItemSetting() = {[] { return loginItemOn(); }, [](bool on) { setLoginItem(on); }};
    // parts_.updates is looked up at each call because the update controller's slot fills it only
    // further down.
    checkUpdatesNowHook() = [this] {
        if (parts_.updates) parts_.updates->check();
    };

    if (parts_.updateAlerts) parts_.updateAlerts();
    // The report sender and its switch; with no sender the reports are off
    // and the switch changes nothing.
    if (parts_.reportSender)
        parts_.reportSender();
    else
        updateReportsSetting() = {[] { return false; }, [](bool) {}};
    if (parts_.usage) parts_.usage();
    if (parts_.continueUpdate) parts_.continueUpdate();
    if (parts_.incidents) parts_.incidents();

    // Comes after the other start-up slots and fills parts_.updates, which the test below uses to
    // tell whether a controller exists.
    if (parts_.updateController) parts_.updateController();
    retry_.callback = [this] { periodicTick(); };
    retry_.startTimer(tickMs);

    // Without a self-update controller nothing is in progress: the start is settled.
    if (!parts_.updates) {
        // With a controller the window waits instead until the self-update calls its host's ready,
        // or until showWindow() is called.
        updateSettled_ = true;
        ready(std::nullopt);
    }
}

void NexoryApplication::fillFirstHooks() {
    // This hook only saves the language. The next one also switches the running program to it.
    appearance::languageHook() = [](appearance::Language language) { appearance::languageFile(language, false); };
    appearance::languageChangedHook() = [this](appearance::Language language) {
        // The live language changes before the panel is told, so texts the panel looks up again
        // are already in the new one. Without a window this is enough, as there is nothing to
        // refresh.
        appearance::currentLanguage.exchange(language);
        appearance::languageFile(language, false);
        if (!window_) return;
        window_->panel().languageChanged();
        // The catalogue's texts come in the interface's language.
        window_->panel().readAgain();
    };
    pictureDecoder() = decodePicture;
}

// Called once the tray exists. The hooks here that need the tray still test tray_ when they run,
// since shutdown() resets it while they remain set.
void NexoryApplication::fillSecondHooks() {
    notifyHook() = [this] {
        if (tray_) tray_->runNow([this] { readNotificationState(); });
    };
    notificationSettingsHook() = [this] {
        if (tray_) openNotificationSettings();
    };
    if (tray_) readNotificationState();
    reducedMotionHook() = [] { return ui::reducedMotion(); };
    auto& busy = busyRuleHooks();
    busy.agentServiceRunning = [] { return agentServiceState(); };
    busy.readSilentSince = [] { return readAgentSilentSince(); };
    busy.writeSilentSince = [](const std::string& text) { writeAgentSilentSince(text); };
    busy.log = [](const std::string& line) { log(juce::String::fromUTF8(line.c_str())); };
    migrationLogHook() = [](const juce::String& line) { log(line); };
    dawRunningHook().check = [] { return dawProcessRunning(); };
    // Starts with no earlier check on record, so no old answer is carried over.
    dawRunningHook().lastCheckMs = 0;
    dawRunningHook().lastResult = false;
}

// The product is stored first because showWindow() can lead straight to ready(), which hands it to
// the panel. A second start that names no product leaves an earlier request waiting.
void NexoryApplication::anotherInstanceStarted(const juce::String& commandLine) {
    const auto second = secondStartOf(commandLine);
    if (second.product.isNotEmpty()) requestedProduct_ = second.product;
    if (second.show) showWindow();
}

void NexoryApplication::showWindow() {
    // Stays true for the rest of the run. After a hidden start, a later ready(std::nullopt) from
    // the self-update therefore shows the window, even when this call returns early below.
    startVisible_ = true;
    // While an update is busy its status makes the window ready.
    if (parts_.updates && parts_.updates->checkOnShow && parts_.updates->checkOnShow()) return;
    ready(std::nullopt);
}

void NexoryApplication::openNoticeAction(const std::string& action) {
    showWindow();
    // The window may still be missing here, as showWindow() returns without making one while an
    // update is busy.
    if (window_) window_->panel().noticeAction(action);
}

// Can be called any number of times; the window is made on the first call only. Without a value,
// startVisible_ decides whether to show it. ready(false) makes the window and leaves it hidden,
// but does not hide one that is already visible.
void NexoryApplication::ready(std::optional<bool> show) {
    if (!window_) {
        window_ = std::make_unique<Window>(panelFactory_());
        if (auto& event = incidentHooks().event) event("ready");
        auto& panelRef = window_->panel();
        panelRef.onForeground = [this] { readNotificationState(); };
        panelRef.onRefreshStarted = [this] { checkUpdateIfIdle(); };
        panelRef.hostRequest = [this](const std::string& title, const std::string& text, const std::string& action,
                                      std::function<void(bool)> completion) {
            balloonRequest(title, text, action, std::move(completion));
        };
        if (updateSettled_) {
            panelRef.refreshAccountOnce();
        } else {
            // The window can be gone when the delay ends; the SafePointer is then null and the
            // read is dropped.
            juce::Component::SafePointer<Window> windowRef(window_.get());
            juce::Timer::callAfterDelay(accountStatusDelayMs, [windowRef] {
                if (auto* w = windowRef.getComponent()) w->panel().refreshAccountOnce();
            });
        }
        // Runs once, after window_ is set, because the parts look the window up through
        // mainWindow().
        if (parts_.mainWindowMade) parts_.mainWindowMade();
    }
    // A minimised window has to be restored before it can come to the front; toFront(true) also
    // gives it the keyboard focus.
    if (show.value_or(startVisible_)) {
        window_->setVisible(true);
        window_->setMinimised(false);
        window_->toFront(true);
    }
    // Done even when the window stays hidden. Clearing the request keeps the next ready() from
    // opening the same product again.
    if (requestedProduct_.isNotEmpty()) {
        window_->panel().requestProduct(requestedProduct_);
        requestedProduct_.clear();
    }
}

// The completion is handed to the tray or, without one, called at once with false, so the asker
// still gets an answer.
void NexoryApplication::balloonRequest(const std::string& title, const std::string& text, const std::string& action,
                                       std::function<void(bool)> completion) {
    if (tray_)
        tray_->notify(title, text, action, std::move(completion));
    else if (completion)
        completion(false);
}

void NexoryApplication::checkUpdateIfIdle() {
    if (parts_.updates && parts_.updates->checkInBackground) parts_.updates->checkInBackground();
}

void NexoryApplication::readNotificationState() {
    if (!tray_) return;
    tray_->notificationState([this](int state) {
        // Without a window the new state isn't stored, so the next reading with a window still
        // counts as a change and reaches the panel.
        if (state == notificationPermission().load() || !window_) return;
        notificationPermission() = state;
        const bool on = notificationsSetting().get && notificationsSetting().get();
        // State 0 counts as refused only while the program's own setting is on: 0 with the setting
        // off gives false, and so does any other state.
        window_->panel().notificationsRefused(state == 0 && on);
    });
}

std::string NexoryApplication::trayTooltip() const {
    TrayFacts facts;
    if (window_) facts = window_->panel().trayFacts();
    // There is no default case, so a compiler can warn when a new status has no text. Without a
    // window the facts keep their default values.
    switch (trayStatusOf(facts)) {
        case TrayStatus::none: return {};
        case TrayStatus::needsRestart: return utf8(ui::text(ui::Text::menuStopped));
        case TrayStatus::checking: return utf8(ui::text(ui::Text::commonChecking));
        case TrayStatus::readOnly: return utf8(ui::text(ui::Text::adminReadOnly));
        case TrayStatus::signedIn:
            return utf8(ui::textWith(ui::Text::menuConnected, {{"email", window_->panel().accountEmail()}}));
        case TrayStatus::signedOut: return utf8(ui::text(ui::Text::menuSignedOut));
    }
    return {};
}

// The order is fixed: the self-update's alert work runs before the usage tick and its check for
// updates after it.
void NexoryApplication::periodicTick() {
    if (parts_.tick) parts_.tick();
    if (parts_.usageTick) parts_.usageTick();
    if (parts_.tickAfterUsage) parts_.tickAfterUsage();
}

void NexoryApplication::shutdown() {
    // Stopped first, so no tick can reach a part that is being released.
    retry_.stopTimer();
    if (parts_.stopWatches) parts_.stopWatches();
    crashRetry_.stopTimer();
    // From here the update host's notes and incidents find empty hooks and are dropped.
    incidentHooks() = {};
    // No second start may reach an application that is going.
    instance_.reset();
    if (parts_.stopUsage) parts_.stopUsage();
    // The parts let go while the tray and window still exist; the window's callbacks must
    // therefore accept that a part has gone.
    if (parts_.release) parts_.release();
    tray_.reset();
    window_.reset();
    // No window asks for paint work now: what the painters still do ends
    // here, while every record their jobs use is still there.
    ui::endPaintAhead();
    // In the order the parts added them. Each wait's own before step runs just ahead of it, with
    // the window already gone, so it can drop an object and then wait for that object's jobs.
    for (const auto& wait : parts_.waits) {
        if (wait.before) wait.before();
        waitWhileBusy(wait);
    }
    // The framework must stop pointing at the look and feel before it is deleted.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel_.reset();
}

}  // namespace torva::nexory
