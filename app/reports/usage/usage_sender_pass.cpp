// One worker pass: the circuit, closing the counted days into the store,
// the agent's counts, the queue and at most one day batch, then the
// store's answer.
#include <sodium.h>

#include "app/core/new_id.h"
#include "app/core/server_error_code.h"
#include "app/core/version_gate.h"
#include "app/reports/usage/internal/usage_files.h"
#include "app/reports/usage/internal/usage_pass.h"
#include "app/reports/usage/usage_ids.h"
#include "app/reports/usage/usage_sender.h"

namespace torva::nexory::usage {
namespace {

constexpr const char* daysPath = "/api/v2/nexory/usage/days";
constexpr std::int64_t daySeconds = 86400;

enum class DaysClass { accepted, unauthorised, conflict, noConsent, refused, routeAbsent, switchedOff, failed };

// The 403 that carries the consent code must be tested before the plain 403, or it would count as
// an ordinary refusal. Anything not listed, such as 0 for no answer or 500, becomes failed, which
// keeps the days for another attempt.
DaysClass classOf(int status, const std::string& code) {
    if (status == 200 || status == 202) return DaysClass::accepted;
    if (status == 401) return DaysClass::unauthorised;
    if (status == 409) return DaysClass::conflict;
    if (status == 403 && code == "USAGE_CONSENT_MISSING") return DaysClass::noConsent;
    if (status == 400 || status == 403 || status == 415) return DaysClass::refused;
    if (status == 404) return DaysClass::routeAbsent;
    if (status == 410) return DaysClass::switchedOff;
    return DaysClass::failed;
}

}  // namespace

// Both ends are included: n = 3600 gives 0 to 3600. A value from random_ is clamped to that range,
// and the 47-bit mask keeps the drawn number positive after the cast.
std::int64_t Sender::randomUpTo(std::int64_t n) {
    if (n < 1) return 0;
    if (random_) return std::clamp<std::int64_t>(random_(n), 0, n);
    std::uint64_t value = 0;
    randombytes_buf(&value, sizeof value);
    return static_cast<std::int64_t>((value & ((std::uint64_t{1} << 47) - 1)) % static_cast<std::uint64_t>(n + 1));
}

// The base doubles with each failure after the first: 300, 600, 1200 and so on to 19200, then
// stays at 21600. The result is spread from 80 to 120 percent of it, so 17280 to 25920 seconds at
// the cap. A longer delay asked by the server wins, and a negative one counts as 0.
std::int64_t Sender::backoff(std::int64_t serverDelay) {
    std::int64_t base = 300;
    for (int doublings = 0; doublings < failures_ - 1 && base < 21600; ++doublings) base *= 2;
    base = std::min<std::int64_t>(base, 21600);
    const std::int64_t delay = base * 8 / 10 + randomUpTo(base * 4 / 10);
    return std::max(delay, std::max<std::int64_t>(serverDelay, 0));
}

// Works in locked stretches with the slow calls between them: state and files under state_, then
// consent and agent without it, then the queue under state_, then the post. The generation read at
// the start is compared after each gap, so a pass overtaken by a change of state stops instead of
// writing old data.
void Sender::sendDays(const Tick& tick, std::int64_t now, const std::function<bool()>& exitAsked) {
    if (!tick.signedIn) return;
    const int generation = generation_.load();
    const auto mayGoOn = [&] { return generation_ == generation && !(exitAsked && exitAsked()); };

    TokenHolder holder;
    std::optional<ConsentRecord> consentCopy;
    std::string circuitText;
    int circuitNumber = 1;
    bool halting = false;
    bool collecting = false;
    Pending work;
    {
        std::lock_guard lock(state_);
        const std::string account = isAccountId(tick.accountId) ? tick.accountId : std::string();
        // The tick is a snapshot and may name another account than the one set now; such a pass
        // ends before it touches the store.
        if (account != accountId_ || generation_ != generation) return;
        if (consentUnsaved_) saveConsent(false);
        if (markerPending_) switchOff();

        const ConsentState state = stateOfCurrent();
        // A yes with a known account wins over the improvement setting. The text also names the
        // owner of the journal, so a journal written for one circuit is not applied for another.
        if (state == ConsentState::yes && !accountId_.empty()) {
            circuitText = "assist " + accountId_;
            circuitNumber = 2;
        } else if (improvement_) {
            circuitText = "anonymous";
        }
        const int r = circuit(circuitText, circuitNumber == 2);
        halting = r == 1 || circuitText.empty() || !tick.inService;
        std::optional<std::int64_t> pauseCandidate;
        bool loaded = false;
        if (halting) {
            // The order counts: recoverPending may rewrite the three files that loadDays then
            // reads. If either fails, loaded stays false, nothing is collected in this pass and
            // pausedUntil_ keeps its value.
            pauseCandidate = r == 1 ? 0 : loadQueue().pausedUntil;
        } else if (r != 2 && recoverPending(circuitText) && loadDays(work)) {
            loaded = true;
            pauseCandidate = work.queue.pausedUntil;
        }
        if (pauseCandidate) {
            std::int64_t candidate = *pauseCandidate;
            // A pause lasts a day at most, so an end further ahead than 86400 seconds, for
            // instance after the clock was set back, is ignored like one already past.
            if (candidate <= now || candidate > now + daySeconds) candidate = 0;
            pausedUntil_ = candidate;
        }
        collecting = loaded && pausedUntil_ == 0 && tick.agentOk;
        if (pausedUntil_ != 0) days_.clear();
        if (halting) {
            days_.clear();
            // The end of a pause is stored in the queue file, which erase deletes, so nothing is
            // erased while a pause runs.
            if (r != 1 && pausedUntil_ == 0) {
                const char* reason = !tick.inService                ? "the site does not accept the statistics"
                                     : state == ConsentState::no ? "the client said no and the improvement is off"
                                                                 : "nothing to count (no yes, the improvement off)";
                erase(reason, 0, true, true);
            }
        }

        const auto record = records_.find(accountId_);
        if (record != records_.end() && !isUsageId(record->second.usageId)) {
            record->second.usageId = newUsageId();
            record->second.sent = false;
            saveConsent(false);
        }
        if (record != records_.end()) {
            const ConsentRecord& r13 = record->second;
            // With r at 1 a yes is held back, but a no may still be told. The record is copied
            // because sendConsent runs without the lock.
            if (!r13.suspended && !r13.sent && r13.text == wordsFor(r13.lang) && !(r13.yes && r == 1) &&
                tick.inService && tick.agentOk && pausedUntil_ == 0 && !consentSendingStopped_ &&
                !daySendingStopped_ && now >= consentNextAttempt_)
                consentCopy = r13;
        }
    }
    if (!mayGoOn()) return;
    // The flag is set only when clearing succeeded, so a failed attempt is repeated at the next
    // halted pass and a successful one is not.
    if (halting && !agentCountsCleared_ && clearAgentCounts(tick)) agentCountsCleared_ = true;
    if (consentCopy) sendConsent(tick, holder, *consentCopy, now, generation);
    if (!collecting) return;
    // Collecting again means the agent may hold new counts, which the next halt has to clear.
    agentCountsCleared_ = false;
    const AgentRead agent = readAgent(tick, work, now, generation, mayGoOn);
    if (agent.ended || (exitAsked && exitAsked())) return;

    std::optional<std::string> batchText;
    std::string batchId;
    std::size_t batchDayCount = 0;
    {
        std::lock_guard lock(state_);
        if (generation_ != generation) return;
        // Collecting requires that no pause is running, so an end still in the stored queue is out
        // of date and is dropped with the next save.
        work.queue.pausedUntil = 0;

        // Moves the live counts out of memory. The copy in taken is kept until the journal is
        // written, so they can be put back if that fails.
        Days taken = days_.take();
        for (const auto& [key, day] : taken) work.days[key].add(day);
        takeAgentRead(agent, work, now);

        const std::string today = ::usage::formatDay(now);
        const std::string twoDaysAgo = ::usage::formatDay(now - 2 * daySeconds);
        const std::string since = work.position ? work.position->agentAck : std::string();
        // True when the stored agent position is less than two days old, not in the future, and at
        // least two calendar days ahead of the acknowledged day: a position on 10 March needs an
        // acknowledgement of 8 March or earlier. Days are compared as text, so formatDay must give
        // texts that sort by date.
        const bool recent = work.position && !since.empty() &&
                            since < ::usage::formatDay(work.position->second - daySeconds) &&
                            work.position->second > now - 2 * daySeconds && work.position->second <= now;
        for (auto it = work.days.begin(); it != work.days.end();) {
            // A day is closed once no more counts are expected for it. Today never closes. A day
            // after the acknowledged one waits while the agent can be read: with today 10 March
            // and 8 March acknowledged, the 9th stays and the 8th moves to the queue. Without a
            // read or a recent position, only days with agent counts wait, back to two days ago.
            const bool stays = it->first >= today ||
                               ((since.empty() || it->first > since) &&
                                (agent.read || recent || (it->second.fromAgent && it->first >= twoDaysAgo)));
            if (stays) {
                ++it;
                continue;
            }
            // Added rather than assigned, because the queue may already hold part of the same day.
            work.queue.days[it->first].add(it->second);
            it = work.days.erase(it);
        }
        work.queue.prune(now);

        const auto record = records_.find(accountId_);
        // Days of the account circuit wait until the site has received the yes, which sendConsent
        // may have achieved earlier in this pass.
        const bool maySend = circuitNumber == 1 || (record != records_.end() && record->second.sent);
        // Drawn once per calendar day, when the queue is first seen with something in it, so later
        // passes keep the same moment within the following hour instead of moving it.
        if (!work.queue.days.empty() && daySeen_ != today) {
            daySeen_ = today;
            sendMoment_ = now + randomUpTo(3600);
        }
        if (maySend && !work.queue.days.empty() && sendMoment_ <= now && nextAttempt_ <= now && !daySendingStopped_ &&
            isPlainVersion(tick.agentVersion)) {
            // The id is stored with the queue and reused until the batch is settled, so a repeated
            // attempt carries the id of the first one.
            if (work.queue.batchId.empty()) {
                work.queue.batchId = newId();
                work.queue.batchAt = now;
            }
            BatchHeader header;
            // Circuit 2 gets here only through maySend, which has already shown that record is
            // valid.
            header.usageId = circuitNumber == 2 ? record->second.usageId : pseudonym(now);
            header.batchId = work.queue.batchId;
            header.sentAt = now;
            header.version = tick.appVersion;
            header.agentVersion = tick.agentVersion;
            header.profile = tick.profile;
            header.os = tick.os;
            header.osVersion = tick.osVersion;
            header.arch = tick.arch;
            header.language = tick.language;
            header.inventory = tick.inventory;
            Days candidates;
            // A repeated batch is rebuilt from the days it had before; days queued since then wait
            // for the next one.
            if (work.queue.batchDays.empty()) {
                candidates = work.queue.days;
            } else {
                for (const auto& key : work.queue.batchDays)
                    if (const auto day = work.queue.days.find(key); day != work.queue.days.end()) candidates.insert(*day);
            }
            std::vector<std::string> chosen;
            batchText = batchJson(header, candidates, &chosen, circuitNumber);
            if (!batchText) {
                work.queue.clearBatch();
                log("usage: no batch built, a value outside the contract (system " + tick.osVersion + ", agent " +
                    tick.agentVersion + ")");
            } else {
                work.queue.batchDays = chosen;
                batchId = work.queue.batchId;
                batchDayCount = chosen.size();
            }
        }
        // The journal goes to disk before the files change. If it cannot be written, the counts
        // return to memory and the store is untouched. If applying it fails, it stays for
        // recoverPending at a later pass. In both cases nothing is sent, so the site cannot
        // receive days whose queue state was not saved.
        if (!savePending(circuitText, work)) {
            days_.putBack(std::move(taken));
            return;
        }
        if (!applyPending(work)) return;
    }
    if (!batchText || !mayGoOn() || !inService_) return;
    // The anonymous circuit never asks for a token, and its request goes out without one.
    if (circuitNumber == 2 && !fetchToken(tick, holder, now)) return;
    if (!mayGoOn() || !inService_) return;
    const supportsend::Answer answer = post(daysPath, *batchText, circuitNumber == 2 ? holder.token : std::string());
    handleDaysAnswer(answer, circuitNumber, batchId, batchDayCount, now, generation);
}

void Sender::handleDaysAnswer(const supportsend::Answer& answer, int circuitNumber, const std::string& batchId,
                              std::size_t dayCount, std::int64_t now, int generation) {
    if (answer.cancelled) return;
    const std::string code = serverErrorCode(answer.body);
    const DaysClass kind = classOf(answer.status, code);
    std::lock_guard lock(state_);
    if (generation_ != generation) return;
    const std::string status = std::to_string(answer.status);
    const std::string codePart = code.empty() ? std::string() : " " + code;
    const std::string days = std::to_string(dayCount);
    // Reads the queue again from disk and drops the days only if it still holds the batch just
    // answered; a queue erased or renewed meanwhile is left alone.
    const auto dropBatch = [&] {
        auto queue = storedQueue();
        if (queue && queue->batchId == batchId) {
            queue->dropBatchDays();
            saveQueue(*queue);
        }
    };
    switch (kind) {
        case DaysClass::accepted:
            dropBatch();
            failures_ = 0;
            unauthorised_ = 0;
            conflicts_ = 0;
            // Lets the next pass send further queued days at once, since the sending moment for
            // today has already passed.
            nextAttempt_ = 0;
            log("usage: " + days + " days received (" + status + ")");
            break;
        case DaysClass::refused:
            dropBatch();
            // 400 and 415 cost only this batch, while a 403 also stops day sending for the rest of
            // the run.
            if (answer.status == 403) daySendingStopped_ = true;
            log("usage: refused " + status + codePart + ", " + days + " days dropped");
            break;
        case DaysClass::failed:
            ++failures_;
            nextAttempt_ = now + backoff(answer.retryAfter);
            if (answer.status == 0)
                log("usage: no answer (" + answer.errorText + "), kept");
            else
                log("usage: kept, " + status + codePart);
            break;
        case DaysClass::routeAbsent:
            daySendingStopped_ = true;
            log("usage: route absent (404), kept until the next launch");
            break;
        case DaysClass::switchedOff:
            erase("the site switched the statistics off (410), nothing collected for a day", now + daySeconds, true, true);
            break;
        case DaysClass::unauthorised:
            nextAttempt_ = now + (unauthorised_ == 0 ? 60 : backoff(0));
            ++unauthorised_;
            log("usage: kept, 401" + codePart + ", another token later");
            break;
        case DaysClass::conflict: {
            if (circuitNumber == 2) {
                if (auto record = records_.find(accountId_); record != records_.end()) {
                    // With sent back to false, maySend holds the days until the site has received
                    // the answer under the new identifier. That is why the consent limits are
                    // lifted just below.
                    record->second.usageId = newUsageId();
                    record->second.sent = false;
                    saveConsent(false);
                }
                consentSendingStopped_ = false;
                consentNextAttempt_ = 0;
            } else if (!deleteIfPresent(pseudonymFile())) {
                log("usage: usage-id-anonymous NOT erased");
            }
            if (auto queue = storedQueue()) {
                // The next attempt draws a new batch id and picks its days afresh, because the old
                // batch belonged to the refused identifier.
                queue->clearBatch();
                saveQueue(*queue);
            }
            nextAttempt_ = now + (conflicts_ == 0 ? 60 : backoff(0));
            ++conflicts_;
            log("usage: kept, 409" + codePart + ", the pseudonym drawn again");
            break;
        }
        case DaysClass::noConsent:
            // Suspends first, so the record and the live counts are already off when the files are
            // erased. Only the identifier of the circuit that was refused is deleted.
            if (circuitNumber == 2) suspendAccount();
            log("usage: 403" + codePart + ", discarded, no automatic consent retry");
            erase("server has no consent", 0, circuitNumber == 2, circuitNumber != 2);
            break;
    }
}

// Runs with state_ already held by handleDaysAnswer. A suspended record is not picked up by
// sendDays, so the withdrawn yes is not reported as a no. The notice is 1 when the change was
// saved and 2 when it holds in memory only; raising the generation ends passes begun under the old
// answer.
void Sender::suspendAccount() {
    if (auto record = records_.find(accountId_); record != records_.end()) {
        record->second.yes = false;
        record->second.sent = false;
        record->second.suspended = true;
        suspensionNotice_ = saveConsent(false) ? 1 : 2;
    }
    consentYes_ = false;
    days_.clear();
    raiseGeneration();
    agentCountsCleared_ = false;
}

}  // namespace torva::nexory::usage
