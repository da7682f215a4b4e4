#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/services/broker/internal/broker.h"
#include "platform/services/broker/scm_elevation.h"
#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"

namespace platform::scmbroker {

namespace {

// Elevations one account may have under way at once (its program's digest
// being taken, or waiting for the prompt's answer), each holding its
// program file.
constexpr std::size_t waitingPerAccount = 4;

}  // namespace

// The request waits, parked, while its program's digest is taken
// (digestsDone) and then for the prompt's answer (checkConsents).
Message Broker::elevate(Client& client, const Message& request) {
    if (!client.caller.account) return errorReply(winerr::accessDenied);
    // The one verb that takes a descriptor takes exactly one: the program file.
    if (client.passed.size() != 1) return errorReply(winerr::invalidParameter);
    std::size_t waiting = 0;
    for (const auto& [id, e] : elevations_) waiting += e.uid == client.uid;
    if (client.uid != 0 && waiting >= waitingPerAccount) return errorReply(errorCancelled);
    auto held = scmelevation::holdProgram(client.passed.front());
    if (!held) return errorReply(held.error());
    if (!digests_.add(client.uid, client.id, ProgramDigests::Purpose::approval, held->fd)) {
        ::close(held->fd);
        return errorReply(winerr::notEnoughMemory);
    }
    Elevation elevation;
    elevation.uid = client.uid;
    elevation.request = request;
    elevation.program.program = held->program;
    elevation.fd = held->fd;
    elevations_[client.id] = std::move(elevation);
    client.parked = true;
    return {};
}

void Broker::listWaitingElevations() {
    std::vector<ElevationRequest> listed;
    for (const auto& [id, e] : elevations_)
        if (const auto it = clients_.find(id);
            e.stage == Elevation::Stage::consent && it != clients_.end() && it->second.caller.account)
            listed.push_back({it->second.caller.account->fullName(), e.program.program, e.program.digest});
    (void)setWaitingElevations(listed);
}

// Answers the request and lets its program go.
void Broker::endElevation(std::uint64_t clientId, WinCode code) {
    const auto it = elevations_.find(clientId);
    if (it == elevations_.end()) return;
    if (it->second.fd >= 0) ::close(it->second.fd);
    elevations_.erase(it);
    if (const auto client = clients_.find(clientId); client != clients_.end()) releaseHandedOver(client->second);
    answer(clientId, errorReply(code));
}

void Broker::digestsDone() {
    bool listed = false;
    for (const auto& done : digests_.takeDone()) {
        const auto it = elevations_.find(done.client);
        if (it == elevations_.end()) continue;
        Elevation& elevation = it->second;
        if (done.code != winerr::success) {
            endElevation(done.client, done.code);
            continue;
        }
        const auto client = clients_.find(done.client);
        if (client == clients_.end()) {
            endElevation(done.client, errorCancelled);
            continue;
        }
        if (done.purpose == ProgramDigests::Purpose::approval) {
            elevation.program.digest = done.digest;
            elevation.stage = Elevation::Stage::consent;
            elevation.deadline = Clock::now() + options_.consentTimeout;
            listed = true;
            continue;
        }
        // Other bytes than the approved ones start nothing (the close lets the lease go).
        scmelevation::ElevatedChild child;
        const WinCode code =
            done.digest != elevation.program.digest
                ? errorCancelled
                : scmelevation::startElevated(root_, elevation.request, elevation.fd, *elevation.administrator, child);
        if (code != winerr::success) {
            endElevation(done.client, code);
            continue;
        }
        ::close(elevation.fd);
        elevations_.erase(it);
        // A plain file closes at once, and the caller may remove it as soon as it
        // has the answer, as it may once a handle on Windows is closed.
        releaseHandedOver(client->second);
        // The connection stays open as the process handle: its end is told there.
        Message reply = errorReply(winerr::success);
        reply["pid"] = std::to_string(child.pid);
        scmwire::send(client->second.fd, reply);
        elevated_[child.pid] = Elevated{done.client, child.exitChannel};
    }
    if (listed) listWaitingElevations();
}

void Broker::checkConsents() {
    bool waiting = false;
    for (const auto& [id, e] : elevations_) waiting = waiting || e.stage == Elevation::Stage::consent;
    if (!waiting) return;
    const ElevationAnswer consent = elevationAnswer();
    const auto now = Clock::now();
    bool changed = false;
    std::vector<std::pair<std::uint64_t, WinCode>> ended;
    for (auto& [id, elevation] : elevations_) {
        if (elevation.stage != Elevation::Stage::consent) continue;
        const auto it = clients_.find(id);
        if (it == clients_.end()) {
            ended.emplace_back(id, errorCancelled);
            continue;
        }
        std::optional<Account> administrator;
        const auto decision = scmelevation::consentOf(consent, *it->second.caller.account, elevation.program, administrator);
        if (decision == scmelevation::Consent::waiting && now < elevation.deadline) continue;
        changed = true;
        if (decision != scmelevation::Consent::approved) {
            ended.emplace_back(id, errorCancelled);
            continue;
        }
        // The approval is used up before anything else is tried: whatever
        // ends this request now, it never serves another.
        if (useElevationAnswer() != winerr::success ||
            !digests_.add(elevation.uid, id, ProgramDigests::Purpose::start, elevation.fd)) {
            ended.emplace_back(id, errorCancelled);
            continue;
        }
        elevation.stage = Elevation::Stage::start;
        elevation.administrator = std::move(administrator);
        break;  // the answer is spent: the others wait for one of their own
    }
    for (const auto& [id, code] : ended) endElevation(id, code);
    if (changed || !ended.empty()) listWaitingElevations();
}

void Broker::elevatedEnded(pid_t pid, int status) {
    const auto it = elevated_.find(pid);
    const std::uint32_t code = scmelevation::exitCodeOf(status, it->second.exitChannel);
    if (it->second.exitChannel >= 0) ::close(it->second.exitChannel);
    answer(it->second.client, Message{{"op", "ended"}, {"exitCode", std::to_string(code)}});
    elevated_.erase(it);
}

}  // namespace platform::scmbroker
