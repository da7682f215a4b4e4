// The consent side of the sender: answers, the consent and refusal files,
// the improvement line's markers and the question's conditions.
#include "app/reports/usage/internal/usage_files.h"
#include "app/reports/usage/usage_ids.h"
#include "app/reports/usage/usage_sender.h"
#include "platform/files/files.h"

namespace torva::nexory::usage {
namespace {

constexpr const char* consentFile = "usage-consent.json";
constexpr const char* refusalsFile = "usage-refusals.json";
constexpr const char* noStatsMarker = "no-usage-stats";

}  // namespace

ConsentState Sender::stateOfCurrent() const { return consentStateOf(records_, accountId_, words_); }

// Mirrors the state into an atomic so that counting() can read it without the mutex. It has to
// follow a change of the account, the records or the word versions.
void Sender::recomputeConsentYes() { consentYes_ = stateOfCurrent() == ConsentState::yes; }

ConsentState Sender::consentState() {
    std::lock_guard lock(state_);
    return stateOfCurrent();
}

ConsentRecords Sender::records() {
    std::lock_guard lock(state_);
    return records_;
}

std::string Sender::wordsFor(const std::string& lang) {
    const auto found = words_.find(lang);
    return found == words_.end() ? std::string() : found->second;
}

// A refusal file means the last save did not fully settle in the data folder, so its records win
// over those of the consent file.
void Sender::loadRefusals() {
    const std::string path = privacyFile(refusalsFile);
    if (!platform::fileExists(path)) return;
    consentUnsaved_ = true;
    const std::string text = readWhole(path);
    const ConsentRecords refusals = parseConsent(text);
    // Accepted only if it holds records, passes isWritingOf() and contains nothing but refusals.
    // Otherwise all records are dropped, opt-ins included, because a refusal that cannot be read
    // might concern any of them.
    bool trusted = !refusals.empty() && isWritingOf(refusals, text);
    for (const auto& [account, record] : refusals) trusted = trusted && !record.yes;
    if (!trusted) {
        records_.clear();
        log("usage: unreadable refusal record, no prior opt-in accepted");
        return;
    }
    for (const auto& [account, record] : refusals) records_[account] = record;
    // Over the limit, the opt-ins go and the refusals stay.
    if (records_.size() > maxConsentRecords) records_ = refusals;
}

// Writes the records and reads them back. If that fails, a no is also kept in the privacy folder,
// while a yes simply fails. The caller holds the state mutex.
bool Sender::saveConsent(bool yes) {
    const std::string text = writeConsent(records_);
    const std::string refusalsPath = privacyFile(refusalsFile);
    if (writeText(consentFile, text) && readWhole(dataFile(consentFile)) == text) {
        // A leftover refusal file would override the new records at the next load: an old no for
        // an account would undo its new yes. So the save counts as complete only once that file is
        // gone.
        if (platform::fileExists(refusalsPath)) platform::deleteFile(refusalsPath);
        if (!entryPresent(refusalsPath)) {
            consentUnsaved_ = false;
            return true;
        }
    }
    consentUnsaved_ = true;
    if (yes) return false;
    ConsentRecords refusals;
    for (const auto& [account, record] : records_)
        if (!record.yes) refusals[account] = record;
    if (refusals.empty()) return false;
    const std::string refusalText = writeConsent(refusals);
    // An identical file already there is enough and is not written again.
    bool stored = !refusalsPath.empty() && readWhole(refusalsPath) == refusalText;
    if (!stored && !refusalsPath.empty()) {
        platform::createFolders(privacyFolder_);
        stored = writeText(refusalsPath, refusalText) && readWhole(refusalsPath) == refusalText;
    }
    if (!stored) {
        log("usage: refusal held in memory, neither location writable");
        return false;
    }
    // Other accounts' refusals may have been stored too; success is reported only if the current
    // account is among them.
    return refusals.count(accountId_) != 0;
}

// A yes takes effect only once it is saved. A no takes effect at once even if saving fails; the
// return value then says it was not stored.
bool Sender::answer(bool yes, const std::string& language, std::int64_t now, const std::string& account) {
    std::unique_lock lock(state_);
    if (!isAccountId(accountId_)) {
        log("usage: an answer without an account, not kept");
        return false;
    }
    // An empty account skips this check. Given one, it catches an answer to a question shown
    // before the account changed.
    if (!account.empty() && account != accountId_) {
        log("usage: an answer for another account than the one signed in, not kept");
        return false;
    }
    // Any language other than "en" is recorded as "fr", so "de" gets the version of the French
    // words.
    const std::string lang = language == "en" ? "en" : "fr";
    const std::string version = wordsFor(lang);
    if (!isWordsVersion(version)) {
        log("usage: an answer without the version of its words, not kept");
        return false;
    }
    const ConsentRecords before = records_;
    setAnswer(records_, accountId_, yes, lang, version, now);
    auto& record = records_[accountId_];
    // If the record's usage id equals the stored anonymous pseudonym, a new one is drawn, so the
    // account's statistics cannot be joined to the anonymous ones.
    if (const auto pseudonymId = parseIdFile(juce::String(readWhole(pseudonymFile(), 127)).trim().toStdString());
        pseudonymId && pseudonymId->id == record.usageId)
        record.usageId = newUsageId();
    const bool saved = saveConsent(yes);
    if (yes && !saved) {
        // Back to the records held before the question; consentYes_ has not been touched yet.
        records_ = before;
        log("usage: opt-in could not be saved, not enabled");
        return false;
    }
    suspensionNotice_ = 0;
    consentYes_ = yes;
    // Lifts any stop or delay left by the former answer, so the new one can be sent without
    // waiting.
    consentSendingStopped_ = false;
    consentNextAttempt_ = 0;
    log(std::string("usage: the client said ") + (yes ? "yes" : "no"));
    // Minutes counted under the former answer must not be sent under the new one, and a pass in
    // progress sees its generation change.
    days_.clear();
    raiseGeneration();
    if (!yes) {
        erase("the client said no", 0, true, false);
        agentCountsCleared_ = false;
    }
    return saved;
}

void Sender::setWordVersions(const WordVersions& versions) {
    std::lock_guard lock(state_);
    if (versions == words_) return;
    words_ = versions;
    const bool was = consentYes_;
    recomputeConsentYes();
    // New words can end a yes given to older ones. Only that loss clears the counts; gaining a yes
    // leaves them in place.
    if (was && !consentYes_) {
        days_.clear();
        raiseGeneration();
    }
}

void Sender::setInService(bool on, const WordVersions& versions) {
    // Takes and releases the state mutex itself, so it must not be called with the mutex held.
    setWordVersions(versions);
    if (inService_.exchange(on) && !on) raiseGeneration();
}

bool Sender::applies() {
    std::lock_guard lock(state_);
    return reportsEnabled() && inService_ && agentOk_ && accountKnown_ && isAccountId(accountId_) && pausedUntil_ == 0;
}

bool Sender::questionDue(bool panelAllows, bool questionOnScreen) {
    std::lock_guard lock(state_);
    return reportsEnabled() && inService_ && agentOk_ && accountKnown_ && isAccountId(accountId_) &&
           pausedUntil_ == 0 && panelAllows && !questionOnScreen && stateOfCurrent() == ConsentState::none;
}

// Puts the marker in the data folder, or in the privacy folder if that fails. False means it is in
// neither, and the choice lasts only for this run. Callers set improvement_ themselves.
bool Sender::switchOff() {
    if (createMarker(dataFile(noStatsMarker))) {
        const std::string inPrivacy = privacyFile(noStatsMarker);
        if (platform::fileExists(inPrivacy)) platform::deleteFile(inPrivacy);
        markerPending_ = false;
        return true;
    }
    markerPending_ = true;
    if (createMarker(privacyFile(noStatsMarker))) return true;
    log("usage: improvement off for this session, neither location writable");
    return false;
}

bool Sender::setImprovement(bool on) {
    std::lock_guard lock(state_);
    if (on) {
        // Both deletions are tried before either result is checked, because a marker left in one
        // folder would switch the line off again at the next load.
        const bool dataGone = deleteIfPresent(dataFile(noStatsMarker));
        const bool privacyGone = deleteIfPresent(privacyFile(noStatsMarker));
        if (!dataGone || !privacyGone) {
            log("usage: no-usage-stats not removed");
            return false;
        }
        markerPending_ = false;
        improvement_ = true;
        return true;
    }
    // Set before the marker is written, so the line is off for this run even if no marker can be
    // stored.
    improvement_ = false;
    const bool done = switchOff();
    // With a yes, the counts belong to the account's circuit and stay. Otherwise they are
    // anonymous, and they go together with the pseudonym.
    if (!consentYes_) {
        days_.clear();
        raiseGeneration();
        erase("the improvement line switched off", 0, false, true);
        agentCountsCleared_ = false;
    }
    return done;
}

// Carries an existing "no-update-reports" choice over to the improvement line once;
// "usage-stats-seen" records that this was done. Called from load() after improvement_ is set.
void Sender::statsSeen() {
    if (entryPresent(dataFile("usage-stats-seen"))) return;
    if (entryPresent(dataFile("no-update-reports")) && improvement_) {
        improvement_ = false;
        // Returning without the seen marker makes the next load try again.
        if (!switchOff()) return;
        log("usage: the improvement line starts off, the technical information was off");
    }
    if (!platform::folderExists(dataFolder_)) return;
    if (platform::writeFileReplacing(dataFile("usage-stats-seen"), "") != platform::winerr::success)
        log("usage: usage-stats-seen not written");
}

}  // namespace torva::nexory::usage
