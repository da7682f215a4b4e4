// The account and the circuit the stored counts belong to, the anonymous
// pseudonym, and the agent's counts taken into a pass.
#include "app/core/new_id.h"
#include "app/reports/usage/internal/usage_files.h"
#include "app/reports/usage/internal/usage_pass.h"
#include "app/reports/usage/usage_ids.h"
#include "app/reports/usage/usage_sender.h"
#include "platform/base/win_path.h"

namespace torva::nexory::usage {
namespace {

constexpr const char* circuitFile = "usage-account";
constexpr const char* pseudonymName = "usage-id-anonymous";
constexpr std::int64_t pseudonymLifetime = 34128000;  // 395 days

std::string trimmed(const std::string& text) { return juce::String(text).trim().toStdString(); }

}  // namespace

// agentOk is taken even when the account is not known; all else then stays as it was. The first
// known account also counts as a change, so minutes counted before it are cleared.
void Sender::setAccount(bool known, const std::string& id, bool agentOk) {
    agentOk_ = agentOk;
    if (!known) return;
    std::lock_guard lock(state_);
    const std::string account = isAccountId(id) ? id : std::string();
    if (!accountKnown_ || account != accountId_) {
        days_.clear();
        raiseGeneration();
        // Must run before accountId_ is replaced: stateOfCurrent() still judges the former account
        // here, and what was stored under its yes is erased.
        if (accountKnown_ && stateOfCurrent() == ConsentState::yes) {
            erase("signed out or another account", 0, true, false);
            agentCountsCleared_ = false;
        }
    }
    accountKnown_ = true;
    accountId_ = account;
    recomputeConsentYes();
}

std::string Sender::accountId() {
    std::lock_guard lock(state_);
    return accountId_;
}

// Makes the stored counts belong to the circuit named by text, erasing what another one left.
// Returns 0 when the circuit is in place, 1 when erasing or recording it failed, and 2 when
// readCapped() gave nothing for a non-empty text and no purge is pending. An empty text means no
// circuit, and the file is removed.
int Sender::circuit(const std::string& text, bool accountCircuit) {
    const auto read = readCapped(circuitFile, 127);
    if (!read && !purgePending_ && !text.empty()) return 2;
    const std::string held = read ? trimmed(*read) : std::string();
    if (held == text && !purgePending_) return 0;
    agentCountsCleared_ = false;
    // Going from "anonymous" to "assist ..." erases the pseudonym but not the account id; the way
    // back does the reverse. An empty holder or a pending purge erases both, since what is left
    // could belong to either.
    const bool eraseAccount = held.rfind("assist ", 0) == 0 || held.empty() || purgePending_;
    const bool erasePseudonym = held == "anonymous" || held.empty() || purgePending_;
    // The reason names only the kind of circuit, not the account id that text may carry.
    const std::string reason = held.empty()
                                   ? std::string("nothing of a circuit kept")
                                   : "another circuit (" + std::string(text.empty() ? "none" : accountCircuit ? "assist" : "anonymous") + ")";
    if (!erase(reason, 0, eraseAccount, erasePseudonym)) {
        log("usage: another circuit held, what the former one kept is not erased yet");
        return 1;
    }
    // The new name is written only after the erasure succeeded. After a failed erasure this step
    // is not reached, so a later call still sees the mismatch and erases again.
    const bool kept = text.empty() ? deleteIfPresent(dataFile(circuitFile)) : writeText(circuitFile, text);
    return kept ? 0 : 1;
}

std::string Sender::pseudonymFile() const { return dataFile(pseudonymName); }

bool Sender::isAccountUsageId(const std::string& id) const {
    for (const auto& [account, record] : records_)
        if (record.usageId == id) return true;
    return false;
}

std::string Sender::pseudonym(std::int64_t now) {
    const std::string text = trimmed(readWhole(pseudonymFile(), 127));
    // The stored id is kept while it is younger than the lifetime, not dated more than a day ahead
    // of now, and not in use by an account. Drawn at 1000000, it is last accepted at 35127999 and
    // replaced at 35128000.
    if (const auto file = parseIdFile(text); file && now - file->drawnAt < pseudonymLifetime &&
                                               file->drawnAt <= now + 86400 && !isAccountUsageId(file->id))
        return file->id;
    if (!text.empty()) log(std::string("usage: ") + pseudonymName + " drawn again");
    std::string id;
    // Drawn until it differs from each account's usage id, so anonymous counts cannot share an id
    // with an account.
    do id = newId();
    while (isAccountUsageId(id));
    writeText(pseudonymName, id + " " + std::to_string(now));
    return id;
}

// Only status 1 counts as failure; a tick without an agent function has nothing to clear and
// succeeds.
bool Sender::clearAgentCounts(const Tick& tick) {
    if (!tick.agentCounts) return true;
    const AgentAnswer answer = tick.agentCounts(agentCommand(true, {}));
    if (answer.status == 2) log("usage: the agent's counts erased");
    return answer.status != 1;
}

Sender::AgentRead Sender::readAgent(const Tick& tick, Pending& work, std::int64_t now, int generation,
                                    const std::function<bool()>& mayGoOn) {
    AgentRead read;
    if (!tick.agentCounts) return read;
    if (!work.position) {
        // Without a position, the agent's counts are cleared before the start is recorded, so
        // older counts are not taken in. The agent is called without the state mutex, which is
        // held just for the check and the write below.
        if (!clearAgentCounts(tick)) {
            read.startFailed = true;
            return read;
        }
        std::lock_guard lock(state_);
        // The agent call may have taken a while; if the generation moved meanwhile, no start
        // position is written for the outdated pass.
        if (!mayGoOn() || generation_ != generation) {
            read.ended = true;
            return read;
        }
        const AgentPosition start{now, positionCount, {}, true};
        if (!writeText("usage-agentlog.json", start.json())) {
            read.startFailed = true;
            return read;
        }
        work.position = start;
    }
    read.since = work.position->agentAck;
    if (!mayGoOn()) return read;
    const AgentAnswer answer = tick.agentCounts(agentCommand(false, read.since));
    if (answer.status != 2) return read;
    // Text that does not parse leaves read.read unset, so takeAgentRead() does not move the
    // acknowledged position and the same counts can be asked for again.
    auto parsed = ::usage::parseCounts(answer.text);
    if (!parsed.ok) return read;
    read.read = true;
    read.counts = std::move(parsed);
    return read;
}

void Sender::takeAgentRead(const AgentRead& read, Pending& work, std::int64_t now) {
    const std::string today = ::usage::formatDay(now);
    if (read.read) {
        if (!work.position) work.position = AgentPosition{0, 0, {}, true};
        work.position->agentAck = mergeAgentCounts(work.days, read.counts.days, today, read.since, read.counts.headerDay);
        // Indexing creates today's entry if the merge brought none, so the day is marked even when
        // the agent had nothing to report.
        work.days[today].fromAgent = true;
        work.position->second = now;
        work.position->count = positionCount;
    } else if (!work.position && !read.startFailed) {
        work.position = AgentPosition{now, positionCount, {}, true};
    }
}

}  // namespace torva::nexory::usage
