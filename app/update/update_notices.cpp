// What the user is told of the self-update, status by status: the alert
// balloons, the urgent notice (the updater cannot run, or no verified feed
// for a week) with its one balloon, and the bell's update notice with its
// counters; and the feed times the notices and reports read.
#include "app/core/marker_settings.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/core/user_files.h"
#include "app/look/text_lookup.h"
#include "app/update/feed_values.h"
#include "app/update/self_update.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

// One second short of seven days (7 × 86400 = 604800), because the test below is "greater than":
// the notice comes at exactly 604800 seconds.
constexpr std::int64_t weekOfSilence = 604799;

juce::String utf8(const std::string& t) { return juce::String::fromUTF8(t.c_str()); }

bool below(const std::string& version, updates::FeedVersion limit) {
    const auto parsed = updates::parseFeedVersion(version);
    return parsed && *parsed < limit;
}

}  // namespace

void SelfUpdate::saveAlerts() {
    const std::string current = alerts_.text();
    if (current == alerts_.savedText) return;
    // savedText follows a successful write, so a failed one is tried again at the next call.
    if (writeSmall("update-alerts.txt", current)) alerts_.savedText = current;
}

// Saves the alert state first, whether or not a balloon can be shown. An alert held back by a
// missing tray icon, the marker, the front window or an open balloon stays pending and is tried
// again with a later status.
void SelfUpdate::sayUpdateAlert() {
    saveAlerts();
    if (!alerts_.pendingAlert || !(host_.trayIcon && host_.trayIcon()) || !host_.notify) return;
    if (markerPresent(file("no-notifications")) || mainWindowShowingInFront()) return;
    if (alertBalloonOpen_) return;
    // Raised before notify, so that a callback that runs at once can lower it again.
    alertBalloonOpen_ = true;
    ui::Text body = ui::Text::nexoryAlertFailedBody;
    switch (alerts_.pendingAlert->kind) {
        case 1: body = ui::Text::nexoryAlertWaitingBody; break;
        case 2: body = ui::Text::nexoryAlertStuckBody; break;
        case 3: body = ui::Text::nexoryAlertNotAppliedBody; break;
        default: break;
    }
    // The title's enumerator must stand directly before its body's in ui::Text; a value inserted
    // between the two would show a wrong title.
    const auto title = static_cast<ui::Text>(static_cast<int>(body) - 1);
    std::weak_ptr<bool> alive = alive_;
    host_.notify(ui::text(title), ui::text(body), {}, [this, alive](bool taken) {
        // The callback can come after the object is gone, so the weak pointer is asked before a
        // member is touched.
        if (const auto a = alive.lock(); !a || !*a) return;
        alertBalloonOpen_ = false;
        // A balloon that was not taken leaves the alert pending for another try. If nothing is
        // pending any more when it is taken, markSaid changes nothing.
        if (!taken) return;
        alerts_.markSaid(now());
        saveAlerts();
    });
}

void SelfUpdate::sayUrgent(const std::string& word) {
    const auto stored = readSmall("update-notice-said", 64);
    std::string said = stored ? *stored : std::string();
    while (!said.empty() && (said.back() == ' ' || said.back() == '\r' || said.back() == '\n')) said.pop_back();
    while (!said.empty() && (said.front() == ' ' || said.front() == '\t')) said.erase(said.begin());
    // With no urgent notice left, the stored word is forgotten, so the same notice earns a balloon
    // again when it returns.
    if (word.empty()) {
        if (!said.empty()) removeFile("update-notice-said");
        return;
    }
    // The stored word holds back a repeat, also after a restart; a change from one word to the
    // other is told.
    if (word == said || urgentBalloonOpen_) return;
    if (!(host_.trayIcon && host_.trayIcon()) || !host_.notify || markerPresent(file("no-notifications")) ||
        mainWindowShowingInFront())
        return;
    urgentBalloonOpen_ = true;
    std::weak_ptr<bool> alive = alive_;
    const auto body = word == "serviceStopped" ? ui::Text::nexoryUpdateServiceStopped : ui::Text::nexoryUpdateFeedSilence;
    host_.notify(ui::text(ui::Text::nexoryUpdateReinstallTitle), ui::text(body), {}, [this, alive, word](bool taken) {
        if (const auto a = alive.lock(); !a || !*a) return;
        urgentBalloonOpen_ = false;
        urgentNoticeDone(file("update-notice-said"), word, taken);
    });
}

void SelfUpdate::keepFeedTimes(const AppUpdateStatus& status) {
    // Reaching one of these phases counts as a verified feed. The other phases just fill
    // verifiedAt_ from the file while it still holds -1.
    switch (status.phase) {
        case AppUpdatePhase::upToDate:
        case AppUpdatePhase::downloading:
        case AppUpdatePhase::verifying:
        case AppUpdatePhase::installing:
        case AppUpdatePhase::waiting:
        case AppUpdatePhase::incomplete:
            writeSeconds("update-verified-at", now());
            verifiedAt_ = now();
            break;
        default:
            if (verifiedAt_ == -1) verifiedAt_ = readSeconds("update-verified-at");
    }
    if (watchedSince_ == -1) {
        watchedSince_ = readSeconds("update-watched-since");
        // Without a stored time, watching starts now. noticeUpdates measures the silence from here
        // as long as no verified time is known.
        if (watchedSince_ < 1) {
            watchedSince_ = now();
            writeSeconds("update-watched-since", watchedSince_);
        }
    }
    if (mainWindowExists() && host_.updateInformation) host_.updateInformation(offeredVersion_, installerPage_, verifiedAt_);
}

// Order matters here: the alert state is settled before sayUpdateAlert saves it, and keepFeedTimes
// fills the times before the silence is measured. A check that begins, a busy status and idle
// return early, so the counters, the bell and the urgent notice follow settled results.
void SelfUpdate::noticeUpdates(const AppUpdateStatus& status) {
    const std::int64_t t = now();
    lastStatusAt_ = t;
    const auto phase = status.phase;
    const bool installWait = status.message == updates::texts::waitInstall;

    // 2. The alerts' state.
    if (phase == AppUpdatePhase::upToDate || phase == AppUpdatePhase::incomplete) {
        alerts_.waitingSince = 0;
        alerts_.acceptedVersion.clear();
        alerts_.pendingAlert.reset();
    }
    // sayUpdateAlert writes this to disk further down in the same call, so that audit can find it
    // after a restart.
    if (phase == AppUpdatePhase::installing && !status.version.empty()) alerts_.acceptedVersion = status.version;
    if (status.busy) {
        alerts_.waitingSince = 0;
        // New activity overtakes a pending alert, except notApplied, which concerns an
        // installation that was already started.
        if (alerts_.pendingAlert && alerts_.pendingAlert->kind != 3) alerts_.pendingAlert.reset();
    }
    if (phase == AppUpdatePhase::failed && (status.failedAfterOffer || status.refused)) alerts_.raise(0, status.version, t);
    if (phase == AppUpdatePhase::waiting && !installWait && alerts_.waitingSince == 0) alerts_.waitingSince = t;
    sayUpdateAlert();

    // 4. What the main panel shows of the offer.
    if (phase == AppUpdatePhase::upToDate || phase == AppUpdatePhase::incomplete)
        offeredVersion_.clear();
    else if (!status.version.empty())
        offeredVersion_ = status.version;
    if (!status.installerPage.empty()) installerPage_ = status.installerPage;
    keepFeedTimes(status);

    // A busy status returns before the report at the end, so an installation is reported here,
    // without an urgent word.
    if (phase == AppUpdatePhase::installing)
        reportUpdate(status, {});
    else if (status.busy)
        recordUpdateAttempt(status.version);
    if (phase == AppUpdatePhase::checking) {
        // A check adds one failure at most: the flag keeps its repeated failed statuses from being
        // counted again.
        failureCounted_ = false;
        return;
    }
    if (status.busy || phase == AppUpdatePhase::idle) return;

    // 8., 9. The counters.
    std::int64_t failures = readNumber("update-failures", 16);
    if (phase == AppUpdatePhase::upToDate || phase == AppUpdatePhase::incomplete) {
        failures = 0;
        removeFile("update-failures");
        const std::int64_t stored = readNumber("service-unanswered", 16);
        std::int64_t unanswered = stored;
        // Answer 0 adds one to the stored count, 1 clears it, and another value leaves it: stored
        // 1 and answer 0 give 2, which sets serviceProblem_ below.
        if (status.serviceAnswer == 0) {
            unanswered = stored < 0 ? 1 : stored + 1;
        } else if (status.serviceAnswer == 1) {
            removeFile("service-unanswered");
            unanswered = 0;
        } else if (unanswered < 0) {
            unanswered = 0;
        }
        if (status.serviceAnswer != 1) {
            if (unanswered == 0)
                removeFile("service-unanswered");
            else if (unanswered != stored)
                (void)writeSmall("service-unanswered", std::to_string(unanswered));
        }
        serviceProblem_ = below(status.serviceVersion, {0, 2, 43}) || unanswered >= 2;

        // The second incomplete result makes it "again": with no count stored the first gives 1,
        // the next 2, and an upToDate between them deletes the count.
        const std::int64_t storedBehind = readNumber("components-behind", 16);
        std::int64_t behind = 0;
        if (phase == AppUpdatePhase::incomplete) {
            behind = storedBehind < 0 ? 1 : storedBehind + 1;
            if (behind == 0)
                removeFile("components-behind");
            else if (behind != storedBehind)
                (void)writeSmall("components-behind", std::to_string(behind));
        } else {
            removeFile("components-behind");
        }
        componentsBehindAgain_ = behind >= 2;
    } else if (status.failedAfterOffer && !failureCounted_) {
        failureCounted_ = true;
        failures = failures + 1;
        (void)writeSmall("update-failures", std::to_string(failures));
    }

    // 10. The bell's update notice.
    juce::String title, link;
    const juce::String page = utf8(status.installerPage);
    // The first matching case wins: waiting, then failure, service, component. Later blocks can
    // override it: a refusal replaces title and link, and so does a stopped service, while the
    // feed silence comes in just when the title is still empty.
    if (phase == AppUpdatePhase::waiting) {
        title = ui::text(installWait ? ui::Text::nexoryUpdateBusy : ui::Text::nexoryUpdateWaiting);
    } else if (failures >= 1 && phase == AppUpdatePhase::failed) {
        title = ui::text(ui::Text::nexoryUpdateFailed);
        if (failures >= 3) link = page;
    } else if (serviceProblem_) {
        title = ui::text(ui::Text::nexoryUpdateServiceTooOld);
        link = page;
    } else if (componentsBehindAgain_) {
        title = ui::text(ui::Text::nexoryUpdateComponentBehind);
        link = page;
    }
    if (phase == AppUpdatePhase::failed && status.refused) {
        title = ui::text(ui::Text::nexoryUpdateRefused);
        link = page;
    }

    // 11.-14. The urgent notice.
    const juce::String site = utf8(serverBase_ + "/nexory");
    std::string urgent;
    if (status.serviceStopped) {
        title = ui::text(ui::Text::nexoryUpdateServiceStopped);
        link = site;
        urgent = "serviceStopped";
    } else if (title.isEmpty() && (!host_.internetReachable || host_.internetReachable())) {
        const std::int64_t since = verifiedAt_ > 0 ? verifiedAt_ : watchedSince_;
        // A start ahead of t, after the clock was set back, gives no notice. With since at
        // 1000000, the notice first comes at t = 1604800.
        if (since > 0 && since <= t && t - since > weekOfSilence) {
            title = ui::text(ui::Text::nexoryUpdateFeedSilence);
            link = site;
            urgent = "feedSilence";
        }
    }
    // The empty word is passed on too, as it clears the record of the last notice.
    sayUrgent(urgent);
    if (!urgent.empty() != urgentShown_) {
        urgentShown_ = !urgent.empty();
        writeLogLine(!urgentShown_ ? std::string("notice: B3 gone")
                                   : std::string("notice: B3 shown, ") +
                                         (urgent == "serviceStopped" ? "service stopped" : "no verified feed for 7 days"));
    }
    urgentTitle_ = urgent.empty() ? juce::String() : title;
    urgentLink_ = urgent.empty() ? juce::String() : link;
    if (mainWindowExists() && host_.urgentNotice) host_.urgentNotice(urgentTitle_, urgentLink_);

    reportUpdate(status, urgent);

    // This comes after urgentLink_ is set. These three titles fall back to the site when the
    // status gave no installer page; the failure title then stays without a link.
    if (link.isEmpty() && (title == ui::text(ui::Text::nexoryUpdateServiceTooOld) ||
                           title == ui::text(ui::Text::nexoryUpdateComponentBehind) ||
                           title == ui::text(ui::Text::nexoryUpdateRefused)))
        link = site;
    if (restartNoticeShown_ && title.isEmpty()) title = ui::text(ui::Text::nexoryUpdateRestartNeeded);
    if (title != updateNoticeTexts() || link != updateNoticeSecondText()) setNoticeTexts(title, link);
}

}  // namespace torva::nexory
