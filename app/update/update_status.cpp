/*
 * Folds each posted step of an update pass into one status. applyPost settles the version, then
 * setStatus recomputes busy, both failure flags and the kind, so none survives from an earlier
 * step. Failures are recognised by comparing the whole message with the constants in texts, so a
 * translated or reworded message would match none.
 */
#include "app/update/update_status.h"

namespace torva::nexory::updates {

void setStatus(AppUpdateStatus& status, AppUpdatePhase phase, const std::string& message, double progress,
               const char* errorKind) {
    status.phase = phase;
    status.message = message;
    status.progress = progress;
    status.busy = phase == AppUpdatePhase::downloading || phase == AppUpdatePhase::verifying ||
                  phase == AppUpdatePhase::installing;
    const bool failed = phase == AppUpdatePhase::failed;
    // newerUnusable sets this flag and refused together; cannotCheck sets neither.
    status.failedAfterOffer = failed && (message == texts::notInstalled || message == texts::nameHeld ||
                                         message == texts::newerUnusable);
    status.refused =
        failed && (message == texts::untrusted || message == texts::wrongInstall || message == texts::newerUnusable);
    // A kind passed with any phase but failed is dropped.
    if (!failed) {
        status.errorKind.clear();
    } else if (errorKind != nullptr) {
        status.errorKind = errorKind;
    } else if (message == texts::untrusted) {
        status.errorKind = "feedSignature";
    } else if (message == texts::wrongInstall) {
        status.errorKind = "wrongInstallation";
    } else if (message == texts::newerUnusable) {
        status.errorKind = "newerUnusable";
    } else if (message == texts::notInstalled) {
        status.errorKind = "other";
    } else {
        status.errorKind.clear();
    }
}

void applyPost(AppUpdateStatus& status, const Post& post) {
    status.agentUpdated = post.agentUpdated;
    // An empty version keeps the one already stored. The clearing comes second, so an upToDate
    // post carrying "1.2.3" still leaves it empty.
    if (!post.version.empty()) status.version = post.version;
    if (post.phase == AppUpdatePhase::upToDate || post.phase == AppUpdatePhase::incomplete) status.version.clear();
    setStatus(status, post.phase, post.message, post.progress, post.errorKind);
}

// Any unlisted message, nameHeld included, gives "not installed".
const char* stoppedWord(const std::string& message) {
    if (message == texts::cannotCheck) return "cannot check";
    if (message == texts::untrusted) return "untrusted feed";
    if (message == texts::wrongInstall) return "update for another installation";
    if (message == texts::newerUnusable) return "newer version left out of the feed";
    return "not installed";
}

}  // namespace torva::nexory::updates
