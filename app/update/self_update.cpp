/*
 * Drives the application's update of itself: it starts passes of the update controller, turns the
 * statuses they report into windows, notices, incidents and reports, and keeps what must outlive a
 * restart in small files in its folder. Passes start from the user or from periodic ticks, and
 * their statuses come back through updateChanged, which splits on whether the pass is busy. After
 * a restart continueUpdate reads the recorded attempt to tell whether the update arrived.
 * Callbacks into the object check the shared `alive_` flag, which release() clears first.
 */
#include "app/update/self_update.h"

#include <algorithm>


#include "app/core/app_settings.h"
#include "app/core/new_id.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/core/settings_hooks.h"
#include "app/core/system_facts.h"
#include "app/core/user_files.h"
#include "app/core/version_gate.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/reports/incidents/installation_identity.h"
#include "app/update/update_reminders.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"

namespace torva::nexory {

// The window that shows the update view while a user-started update installs.
class SelfUpdate::UpdateWindow : public juce::DocumentWindow {
public:
    UpdateWindow(std::function<void()> retry, std::function<void()> quit)
        : juce::DocumentWindow("Harbelle Nexory", appearance::colour("app"), 0) {
        setUsingNativeTitleBar(true);
        setResizable(false, false);
        setContentOwned(new AppUpdateView(std::move(retry), std::move(quit)), false);
        centreWithSize(500, 310);
    }
    AppUpdateView* view() const { return dynamic_cast<AppUpdateView*>(getContentComponent()); }
    // The close button does nothing: the window leaves when updateChanged sees the pass end, or
    // with release().
    void closeButtonPressed() override {}
};

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Reads an optional sign and the digits after it and ignores the rest: "-12 x" gives -12, and a
// text without leading digits gives 0.
std::int64_t leadingSigned(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before the next digit is added, so value * 10 + 9 cannot overflow; a longer
        // number gives 0 rather than a clipped value.
        if (value > (INT64_MAX - 9) / 10) return 0;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

// Maps a phase to the stage reached and the outcome there. Phases without a result yet, such as
// checking and downloading, give nothing, and then no report is made and no incident changes.
std::optional<UpdateOutcome> updateOutcome(const AppUpdateStatus& status) {
    const auto code = [&] { return status.errorKind.empty() ? std::string("other") : status.errorKind; };
    switch (status.phase) {
        case AppUpdatePhase::upToDate: return UpdateOutcome{"feedVerified", "upToDate", {}, {}};
        case AppUpdatePhase::installing: return UpdateOutcome{"installed", "inProgress", {}, {}};
        case AppUpdatePhase::failed:
            // A refusal comes first, so it keeps its own outcome even when the failure also
            // followed an offer. A failure with neither mark is taken as an unreachable feed and
            // carries no error code.
            if (status.refused) return UpdateOutcome{"feedVerified", "refused", code(), {}};
            if (status.failedAfterOffer) return UpdateOutcome{"offered", "failed", code(), {}};
            return UpdateOutcome{"feed", "offline", {}, {}};
        case AppUpdatePhase::waiting: return UpdateOutcome{"offered", "postponed", {}, {}};
        case AppUpdatePhase::incomplete: {
            UpdateOutcome o{"feedVerified", "componentBehind", {}, {}};
            if (status.behind.find("agent") != std::string::npos) o.behind.push_back("agent");
            if (status.behind.find("service") != std::string::npos) o.behind.push_back("service");
            // A text that names neither part still counts as the service, so a componentBehind
            // outcome never has an empty list.
            if (o.behind.empty()) o.behind.push_back("service");
            return o;
        }
        default: return std::nullopt;
    }
}

// upToDate, componentBehind and updated resolve the incident, failed and refused record one, and
// the others (postponed, inProgress, offline) leave an open incident as it stands.
UpdateIncidentChange updateIncident(const UpdateOutcome& o, const std::string& version) {
    UpdateIncidentChange change;
    if (o.outcome == "upToDate" || o.outcome == "componentBehind" || o.outcome == "updated") {
        change.resolve = {"nexoryUpdate"};
    } else if (o.outcome == "failed" || o.outcome == "refused") {
        UpdateIncident incident;
        // The incident recorder turns the cause into its token form.
        incident.cause = o.errorCode.empty() ? "other" : o.errorCode;
        incident.detail = "stage " + o.stage + "; " + o.outcome;
        incident.productVersion = version;
        change.incident = std::move(incident);
    }
    return change;
}

// Only stores what it is given; nothing runs yet. The controller and the sender stay empty until
// makeController and makeReportSender are called.
SelfUpdate::SelfUpdate(SelfUpdateHost host, std::string folder, std::string serverBase, std::string runningVersion,
                       updates::PassEnvironment environment)
    : host_(std::move(host)),
      folder_(std::move(folder)),
      serverBase_(std::move(serverBase)),
      runningVersion_(std::move(runningVersion)),
      environment_(std::move(environment)) {}

SelfUpdate::~SelfUpdate() { release(); }

// The order matters: callbacks are cut off first, then the link thread is stopped and joined, then
// window, controller and sender go. It may run twice, by hand and from the destructor, as each
// step accepts what is already gone.
void SelfUpdate::release() {
    *alive_ = false;
    if (link_) link_->stop.store(true);
    // The thread works on the series behind `link_` by raw pointer, so it has to end before that
    // can be destroyed.
    if (linkThread_.joinable()) linkThread_.join();
    updateWindow_.reset();
    controller_.reset();
    sender_.reset();
}

std::int64_t SelfUpdate::nowMs() const {
    return host_.clockMs ? host_.clockMs() : juce::Time::currentTimeMillis();
}
std::int64_t SelfUpdate::now() const { return nowMs() / 1000; }

std::string SelfUpdate::file(const char* name) const { return platform::joinPath(folder_, name); }

std::optional<std::string> SelfUpdate::readSmall(const char* name, std::uint64_t limit) const {
    return readOwnFile(file(name), limit, "update");
}

bool SelfUpdate::writeSmall(const char* name, const std::string& text) const {
    return platform::createFolders(folder_) == platform::winerr::success &&
           platform::writeFileReplacing(file(name), text, ".tmp") == platform::winerr::success;
}

void SelfUpdate::removeFile(const char* name) const { (void)platform::deleteFile(file(name)); }

std::int64_t SelfUpdate::readNumber(const char* name, std::uint64_t limit) const {
    const auto text = readSmall(name, limit);
    // A file that cannot be read and one without a number both give 0, so a caller cannot tell
    // them apart.
    return text ? leadingSigned(trimmed(*text)) : 0;
}

std::int64_t SelfUpdate::readSeconds(const char* name) const { return readNumber(name, 32); }

void SelfUpdate::writeSeconds(const char* name, std::int64_t value) const {
    if (!writeSmall(name, std::to_string(value))) writeLogLine(std::string("notice: ") + name + " not written");
}

bool SelfUpdate::mainWindowExists() const { return host_.mainWindowExists && host_.mainWindowExists(); }

bool SelfUpdate::mainWindowShowingInFront() const {
    return host_.mainWindowVisible && host_.mainWindowVisible() && host_.foreground && host_.foreground();
}

bool SelfUpdate::displayPresent() const {
    if (host_.displayPresent) return host_.displayPresent();
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

bool SelfUpdate::busy() const { return controller_ && controller_->state().busy; }
bool SelfUpdate::checking() const { return controller_ && controller_->state().phase == AppUpdatePhase::checking; }

AppUpdateView* SelfUpdate::updateView() const { return updateWindow_ ? updateWindow_->view() : nullptr; }
juce::DocumentWindow* SelfUpdate::updateWindow() const { return updateWindow_.get(); }

// ---- start-up ---------------------------------------------------------------

void SelfUpdate::loadAlerts() {
    if (const auto text = readSmall("update-alerts.txt", 4096)) alerts_ = loadUpdateAlerts(*text);
    alerts_.audit(runningVersion_);
    if (alerts_.pendingAlert && alerts_.pendingAlert->kind == 3) setNoticeTexts(ui::text(ui::Text::nexoryUpdateFailed), {});
    sayUpdateAlert();
}

void SelfUpdate::makeReportSender() {
    sender_ = std::make_unique<updatereport::Sender>(folder_, serverBase_, [](const juce::String& line) { log(line); });
    std::weak_ptr<bool> alive = alive_;
    // These functions live in a setting outside the object and may be called after it is gone, so
    // each asks the flag before it touches a member.
    updateReportsSetting() = {
        [this, alive] {
            return !alive.expired() && *alive.lock() && sender_ &&
                   platform::entryKind(file("no-update-reports")) == platform::EntryKind::missing;
        },
        [this, alive](bool on) {
            if (alive.expired() || !*alive.lock() || !sender_) return;
            setUpdateReports(*sender_, on);
        }};
}

void SelfUpdate::makeController() {
    std::weak_ptr<bool> alive = alive_;
    controller_ = makeAppUpdates(
        [this, alive](const AppUpdateStatus& status) {
            if (const auto a = alive.lock(); a && *a) updateChanged(status);
        },
        environment_);
    controller_->start();
    lastCheckRequest_ = nowMs();
}

// ---- checks -------------------------------------------------------------------

void SelfUpdate::checkNow() {
    if (!controller_) return;
    // A background pass already running keeps its quiet handling; only a pass that starts here
    // becomes the user's own.
    if (!busy()) backgroundCheck_ = false;
    lastCheckRequest_ = nowMs();
    controller_->start();
}

// Gives true when a pass is busy after the request. The present status is put through
// updateChanged at once instead of waiting for the controller's next report.
bool SelfUpdate::checkOnShow() {
    if (!controller_) return false;
    checkNow();
    if (!busy()) return false;
    updateChanged(controller_->state());
    return true;
}

bool SelfUpdate::mayCheckInBackground() const {
    if (!controller_) return false;
    if (mainWindowExists() && host_.shellWorking && host_.shellWorking()) return false;
    return !busy() && !checking();
}

void SelfUpdate::startBackgroundCheck() {
    backgroundCheck_ = true;
    lastCheckRequest_ = nowMs();
    controller_->start();
}

void SelfUpdate::checkInBackground() {
    if (!mayCheckInBackground()) return;
    // A pass that just ended is not run again by what its end set going (the
    // window coming back refreshes the account, which asks for a check): the
    // user's one press is one pass. The minute tick asks only long after.
    const std::int64_t last = std::max(lastCheckRequest_, lastCheckEnd_);
    // A `last` of 0 means nothing has run yet, and a negative difference means the clock was set
    // back; neither holds the check off.
    const std::int64_t since = nowMs() - last;
    if (last != 0 && since >= 0 && since < recentCheckMs) return;
    startBackgroundCheck();
}

bool SelfUpdate::waitingFor(const char* message) const {
    // Several waits share the waiting phase, so the message text tells them apart; it must be the
    // very text the pass posted.
    return controller_ && controller_->state().phase == AppUpdatePhase::waiting && controller_->state().message == message;
}

bool SelfUpdate::dawRunning() const { return host_.dawRunning && host_.dawRunning(); }

void SelfUpdate::workEnded() {
    if (!waitingFor(updates::texts::waitInstall) || !mayCheckInBackground()) return;
    writeLogLine("update: the installation it waited for has ended, checking again");
    startBackgroundCheck();
}

void SelfUpdate::alertChecks(const AppUpdateStatus& status) {
    // Both ages are in seconds: 1200 is 20 minutes since the last noted status of a busy pass, and
    // more than 21599 is 6 hours of waiting.
    if (status.busy && now() - lastStatusAt_ >= 1200) alerts_.raise(2, status.version, now());
    if (alerts_.waitingSince != 0 && status.phase == AppUpdatePhase::waiting && now() - alerts_.waitingSince > 21599)
        alerts_.raise(1, status.version, now());
    sayUpdateAlert();
}

void SelfUpdate::alertTick() {
    if (controller_) alertChecks(controller_->state());
}

void SelfUpdate::checkTick() {
    // Comes before the controller is looked at, so a process running from a replaced file is
    // restarted or told about even when no check is due.
    restart();
    if (!controller_ || busy()) return;
    const std::int64_t elapsed = nowMs() - lastCheckRequest_;
    const bool waiting = controller_->state().phase == AppUpdatePhase::waiting;
    // In milliseconds: 10 minutes between checks while waiting, 30 otherwise. A clock set back
    // makes `elapsed` negative and asks for a check rather than stalling until the time is caught
    // up.
    if (!checking() && (elapsed < 0 || elapsed >= (waiting ? 600000 : 1800000))) {
        checkInBackground();
        return;
    }
    // The DAWs the update waits for: once the one seen has closed, the update
    // goes on at this tick. A wait no DAW program explains (a host the agent
    // counts) keeps the periodic check.
    if (!waitingFor(updates::texts::waitDaw)) return;
    if (dawRunning()) {
        dawSeenWhileWaiting_ = true;
        return;
    }
    if (!dawSeenWhileWaiting_ || !mayCheckInBackground()) return;
    // Cleared before the pass so that one closing starts one check; if the pass finds a DAW again,
    // updateChanged sets it anew.
    dawSeenWhileWaiting_ = false;
    writeLogLine("update: the DAWs it waited for have closed, checking again");
    startBackgroundCheck();
}

// ---- statuses -------------------------------------------------------------------

void SelfUpdate::flagRelaunchHidden(bool shown) {
    // Without a foreground hook a shown window counts as in front. A window that is shown but
    // behind another program's still gets the marker written.
    if (shown && (!host_.foreground || host_.foreground())) {
        removeFile("relaunch-hidden");
        return;
    }
    if (!writeSmall("relaunch-hidden", "1")) writeLogLine("update: relaunch-hidden not written");
}

void SelfUpdate::updateChanged(const AppUpdateStatus& status) {
    // Progress reports repeat a phase, so the trail gets one note per change of phase.
    const bool phaseChanged = status.phase != lastTrailPhase_;
    if (phaseChanged) {
        lastTrailPhase_ = status.phase;
        const char* note = nullptr;
        switch (status.phase) {
            case AppUpdatePhase::checking: note = "update-check"; break;
            case AppUpdatePhase::upToDate: note = "update-done"; break;
            case AppUpdatePhase::downloading: note = "download"; break;
            case AppUpdatePhase::installing: note = "update-start"; break;
            case AppUpdatePhase::failed: note = "update-error"; break;
            default: break;
        }
        if (note != nullptr && host_.trailNote) host_.trailNote(note);
    }
    noticeUpdates(status);
    // Recomputed with every status: a DAW running when the wait is reported is enough for
    // checkTick to act on its closing.
    dawSeenWhileWaiting_ = status.phase == AppUpdatePhase::waiting && status.message == updates::texts::waitDaw && dawRunning();

    if (status.busy) {
        if (backgroundCheck_) {
            flagRelaunchHidden(mainWindowExists() && host_.mainWindowVisible && host_.mainWindowVisible());
            return;
        }
        if (!updateWindow_ && !windowRefused_) {
            // Taken once, before the main window is hidden below: later it would read as hidden.
            // It decides whether the update window shows and how the main window comes back.
            wasShown_ = mainWindowExists() ? (host_.mainWindowVisible && host_.mainWindowVisible()) : host_.showAtStart;
            if (!wasShown_) (void)writeSmall("relaunch-hidden", "1");
            // Without a display windowRefused_ keeps later progress statuses from trying and
            // logging again; it is cleared when the pass is over.
            if (displayPresent()) {
                std::weak_ptr<bool> alive = alive_;
                updateWindow_ = std::make_unique<UpdateWindow>(
                    [this, alive] {
                        if (const auto a = alive.lock(); a && *a) checkNow();
                    },
                    [this, alive] {
                        if (const auto a = alive.lock(); a && *a && host_.quit) host_.quit();
                    });
            } else {
                // A window needs a screen to be placed on: the update goes on without one.
                windowRefused_ = true;
                writeLogLine("update: no display, the update window is not shown");
            }
        } else if (updateWindow_ && wasShown_) {
            flagRelaunchHidden(true);
        }
        // The main window gives way to the update window, never to nothing.
        if (updateWindow_ && mainWindowExists() && host_.hideMainWindow) host_.hideMainWindow();
        if (auto* view = updateView()) view->showStatus(status);
        // The window is brought to the front only while it is not visible yet, so progress does
        // not take the focus again. After a hidden start it exists but stays invisible.
        if (updateWindow_ && wasShown_ && !updateWindow_->isVisible()) {
            updateWindow_->setVisible(true);
            updateWindow_->toFront(true);
        }
        return;
    }

    removeFile("relaunch-hidden");
    windowRefused_ = false;
    const bool hadWindow = updateWindow_ != nullptr;
    if (hadWindow) {
        // The status may come from the window's own button: it goes once the click is over.
        updateWindow_->setVisible(false);
        // release() empties the pointer now, so the code below and a next pass see no window while
        // the old one waits for its deletion.
        juce::MessageManager::callAsync([doomed = updateWindow_.release()] { delete doomed; });
    }
    if (status.phase != AppUpdatePhase::checking) {
        checkEnded_ = true;
        // Only a change of phase sets the end time, so a repeated final status does not push back
        // the next background check.
        if (phaseChanged) lastCheckEnd_ = nowMs();
    }
    if (hadWindow) {
        if (host_.ready) host_.ready(wasShown_);
    } else if (!mainWindowExists()) {
        if (host_.ready) host_.ready(std::nullopt);
    }
    if (status.agentUpdated && mainWindowExists() && host_.readAgain) host_.readAgain();
    if (checkEnded_ && mainWindowExists() && host_.refreshAccountOnce) host_.refreshAccountOnce();
}

void SelfUpdate::restart() {
    const std::string path = host_.replacedFile ? host_.replacedFile() : std::string();
    if (path.empty()) return;
    const bool windowShown = host_.anyWindowVisible && host_.anyWindowVisible();
    // A running pass counts as work too: the restart would cut it off.
    const bool working = (mainWindowExists() && host_.shellWorking && host_.shellWorking()) || busy();
    // A window shown is restarted too (and shown again by the new program):
    // from a set-aside copy the agent takes this process for a plug-in host
    // and refuses it everything, so the window could only fail, and on its
    // sign-in card no notice would say why.
    if (!working && !restartFailed_) {
        // Success means the process is leaving, so nothing else follows. A failure is remembered
        // and the restart is not tried again, while a busy window is asked anew at each tick.
        if (host_.restartInto && host_.restartInto(path, windowShown)) return;
        restartFailed_ = true;
    }
    if (restartNoticeShown_) return;
    restartNoticeShown_ = true;
    writeLogLine(std::string("this window runs from a replaced file: ") +
                 (restartFailed_ ? "restart failed" : "busy, restart later"));
    setNoticeTexts(ui::text(ui::Text::nexoryUpdateRestartNeeded), {});
}

void SelfUpdate::setNoticeTexts(const juce::String& title, const juce::String& link) {
    updateNoticeTexts() = title;
    updateNoticeSecondText() = link;
    if (mainWindowExists() && host_.noticesChanged) host_.noticesChanged();
}

void SelfUpdate::windowMade() {
    if (host_.updateInformation) host_.updateInformation(offeredVersion_, installerPage_, verifiedAt_);
    if (host_.urgentNotice && urgentShown_) host_.urgentNotice(urgentTitle_, urgentLink_);
}

// ---- attempts, reports, incidents ---------------------------------------------------

void SelfUpdate::recordUpdateAttempt(const std::string& version) {
    // The same version keeps its id, so download, wait and failure of one attempt are reported
    // under one id; a new version draws a new one.
    if (version.empty() || version == attemptVersion_) return;
    attemptVersion_ = version;
    attemptId_ = newId();
    if (!writeSmall("update-attempt", attemptId_ + " " + attemptVersion_))
        writeLogLine("report: update-attempt not written");
}

void SelfUpdate::continueUpdate() {
    // Looked up first because the program file differs after the application's own update as well;
    // a pending attempt keeps that from counting as a reinstallation.
    const bool attemptPending = platform::entryKind(file("update-attempt")) != platform::EntryKind::missing;
    noteInstallationProgram(attemptPending);
    if (!attemptPending) return;
    const auto text = readSmall("update-attempt", 129);
    if (!text) return;
    const std::string content = trimmed(*text);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Cut at each single space: "<id> 1.2.3" gives two parts, while a doubled space adds an empty
    // third one, which makes the record invalid.
    while (true) {
        const auto space = content.find(' ', start);
        parts.push_back(content.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    const bool twoParts = parts.size() == 2 && reports::isUuidV4(parts[0]);
    // The recorded target is the version now running: the update arrived. The record is removed
    // after the report, so that later starts do not report the same success again.
    if (twoParts && parts[1] == runningVersion_) {
        auto report = newUpdateReport();
        report.stage = "relaunched";
        report.outcome = "updated";
        report.attemptId = parts[0];
        report.targetVersion = parts[1];
        if (sender_) updatereport::nextReport(*sender_, std::move(report), now());
        removeFile("update-attempt");
        // The incident side and usage counting start after this: the success
        // reaches them as soon as they are there (partsStarted).
        updatedThisStart_ = true;
        return;
    }
    if (twoParts) {
        // Another version is running, so the attempt is still open: its id is taken up again and
        // later reports carry on with it.
        attemptId_ = parts[0];
        attemptVersion_ = parts[1];
        return;
    }
    removeFile("update-attempt");
}

void SelfUpdate::partsStarted() {
    if (!updatedThisStart_) return;
    updatedThisStart_ = false;
    if (host_.resolveIncidents) host_.resolveIncidents({"nexoryUpdate"});
    if (host_.usageAction) host_.usageAction("nexory-update", "ok");
}

updatereport::Event SelfUpdate::newUpdateReport() const {
    updatereport::Event e;
    e.profile = appsettings::profileOf(serverBase_);
    e.platform = "windows";
    e.arch = systemArch();
    e.system = systemVersion();
    e.appVersion = runningVersion_;
    const std::string agent = host_.agentVersion ? host_.agentVersion() : agentVersion_;
    if (updatereport::isPlainVersion(agent)) e.agentVersion = agent;
    if (controller_ && updatereport::isPlainVersion(controller_->state().serviceVersion))
        e.serviceVersion = controller_->state().serviceVersion;
    if (verifiedAt_ > 0) e.lastFeedVerifiedAt = verifiedAt_;
    return e;
}

void SelfUpdate::noteUpdateIncident(const AppUpdateStatus& status) {
    const auto o = updateOutcome(status);
    if (!o) return;
    const auto change = updateIncident(*o, status.version);
    if (!change.resolve.empty() && host_.resolveIncidents) host_.resolveIncidents(change.resolve);
    if (change.incident && host_.recordIncident) host_.recordIncident(*change.incident);
}

void SelfUpdate::reportUpdate(const AppUpdateStatus& status, const std::string& notice) {
    // Comes before the sender is asked: incidents are kept even with reports switched off.
    noteUpdateIncident(status);
    if (!sender_ || !updatereport::enabled(*sender_)) return;
    const auto phase = status.phase;
    if (phase == AppUpdatePhase::downloading || phase == AppUpdatePhase::installing ||
        phase == AppUpdatePhase::waiting || (phase == AppUpdatePhase::failed && status.failedAfterOffer))
        recordUpdateAttempt(status.version);
    const auto o = updateOutcome(status);
    if (!o) return;
    if (o->outcome == "failed" && host_.usageAction) host_.usageAction("nexory-update", "failed");

    auto report = newUpdateReport();
    report.stage = o->stage;
    report.outcome = o->outcome;
    report.errorCode = o->errorCode;
    report.behind = o->behind;
    report.notice = notice;
    report.reinstalled = platform::entryKind(file("installation-reinstalled")) != platform::EntryKind::missing;
    // Only outcomes of an open attempt carry its id. upToDate and componentBehind close the
    // attempt and drop its record.
    if (!attemptId_.empty() && (o->outcome == "postponed" || o->outcome == "inProgress" || o->outcome == "failed")) {
        report.attemptId = attemptId_;
        report.targetVersion = attemptVersion_;
    } else if (o->outcome == "upToDate" || o->outcome == "componentBehind") {
        attemptId_.clear();
        attemptVersion_.clear();
        removeFile("update-attempt");
    }
    // No id means no version was known to record, so the report does not claim an offer.
    if (o->outcome == "postponed" && report.attemptId.empty()) report.stage = "feedVerified";

    const std::string key = updatereport::reportKey(report);
    std::int64_t last = 0;
    std::string lastKey;
    if (const auto text = readSmall("update-report-last", 512)) {
        // The file holds "<seconds> <key>" and is cut at the first space, so the key itself may
        // contain spaces.
        const auto space = text->find(' ');
        last = leadingSigned(text->substr(0, space));
        if (space != std::string::npos) lastKey = text->substr(space + 1);
    }
    const std::int64_t t = now();
    // The same key within a day (86400 s) is not reported again: with last at 1000, 87399 is a
    // duplicate and 87400 is not. After a clock set back or a reinstallation the report goes out
    // regardless.
    const bool duplicate = !report.reinstalled && t - last < 86400 && t >= last && lastKey == key;
    if (!duplicate) {
        const bool reinstalled = report.reinstalled;
        updatereport::nextReport(*sender_, std::move(report), t);
        if (reinstalled) removeFile("installation-reinstalled");
        if (!writeSmall("update-report-last", std::to_string(t) + " " + key))
            writeLogLine("report: update-report-last not written");
    }
    updatereport::startSending(*sender_, t);
}

// ---- installation identity and link ---------------------------------------------------

void SelfUpdate::noteInstallationProgram(bool attemptPending) {
    const std::string program = environment_.programFile.empty() ? updates::programFile() : environment_.programFile;
    const auto info = platform::fileInfo(program);
    if (!info) return;
    // Size and write time identify the file. The large constant is the span from 1601 to 1970 in
    // 100 ns steps, so the second number is Unix milliseconds: size 5000 written one second into
    // 1970 gives "5000:1000".
    const std::string stamp = std::to_string(info->size) + ":" +
                              std::to_string((static_cast<std::int64_t>(info->lastWriteTime) - 116444736000000000LL) / 10000);
    const auto stored = readSmall("installation-program", 64);
    const std::string storedText = stored ? trimmed(*stored) : std::string();
    if (storedText == stamp) return;
    // A changed stamp means a reinstallation only when one was stored before, no update attempt
    // explains it and the installation already has an id.
    if (!storedText.empty() && !attemptPending &&
        platform::entryKind(file("installation-id")) != platform::EntryKind::missing) {
        if (writeSmall("installation-reinstalled", "1"))
            writeLogLine("report: the program was put in place again by an installer");
        else
            writeLogLine("report: installation-reinstalled not written");
    }
    // Stored whether or not the change counted as a reinstallation, so the same file is not judged
    // again at the next start.
    if (!writeSmall("installation-program", stamp)) writeLogLine("report: installation-program not written");
}

void SelfUpdate::startInstallationLink(const juce::String& account, const std::string& agentVersion) {
    // Kept before any of the early returns, because the reports use it even when no link is made.
    if (!agentVersion.empty()) agentVersion_ = agentVersion;
    if (!sender_ || !updatereport::enabled(*sender_) || account.isEmpty()) return;
    if (link_ && link_->inProgress.load()) return;
    if (!versionAtLeast(agentVersion, agentVersionForInstallationLink)) return;
    const std::string id = sender_->installationId();
    const std::string line = id + " " + accountKey(account);
    if (const auto linked = readSmall("installation-linked", 65536)) {
        std::size_t start = 0;
        while (start < linked->size()) {
            auto end = linked->find('\n', start);
            if (end == std::string::npos) end = linked->size();
            std::string entry = linked->substr(start, end - start);
            if (!entry.empty() && entry.back() == '\r') entry.pop_back();
            if (entry == line) return;
            start = end + 1;
        }
    }
    // Each pair of installation and account gets one series per run of the program, whether or not
    // it succeeds.
    if (!linksTried_.insert(line).second) return;
    // A finished thread stays joinable, and assigning over a joinable std::thread ends the
    // program.
    if (linkThread_.joinable()) linkThread_.join();
    if (!link_) link_ = std::make_unique<LinkSeries>();
    // Set before the thread starts, so a second call finds the series in progress straight away.
    link_->inProgress.store(true);
    LinkRequest request;
    request.payload.assign(id.begin(), id.end());
    request.markerText = line;
    request.markerFile = file("installation-linked");
    if (linkAgent) request.agent = linkAgent;
    if (linkWait) request.wait = linkWait;
    linkThread_ = std::thread([series = link_.get(), request = std::move(request)]() mutable {
        linkInstallation(*series, std::move(request));
    });
}

}  // namespace torva::nexory
