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

// Elevations one account may have waiting for the prompt's answer at once,
// each holding its program file.
constexpr std::size_t waitingPerAccount = 4;

}  // namespace

// The request waits, parked, for the prompt's answer (checkConsents).
Message Broker::elevate(Client& client, const Message& request) {
    if (!client.caller.account) return errorReply(winerr::accessDenied);
    // The one verb that takes a descriptor takes exactly one: the program file.
    if (client.passed.size() != 1) return errorReply(winerr::invalidParameter);
    std::size_t waiting = 0;
    for (const auto& w : awaitingConsent_) waiting += clients_.count(w.client) && clients_.at(w.client).uid == client.uid;
    if (client.uid != 0 && waiting >= waitingPerAccount) return errorReply(errorCancelled);
    auto program = scmelevation::programToApprove(client.passed.front());
    if (!program) return errorReply(program.error());
    awaitingConsent_.push_back({client.id, request, *program, Clock::now() + options_.consentTimeout});
    client.parked = true;
    listWaitingElevations();
    return {};
}

void Broker::listWaitingElevations() {
    std::vector<ElevationRequest> listed;
    for (const auto& w : awaitingConsent_)
        if (const auto it = clients_.find(w.client); it != clients_.end() && it->second.caller.account)
            listed.push_back({it->second.caller.account->fullName(), w.program.program, w.program.digest});
    (void)setWaitingElevations(listed);
}

void Broker::checkConsents() {
    if (awaitingConsent_.empty()) return;
    const ElevationAnswer consent = elevationAnswer();
    const auto now = Clock::now();
    std::vector<AwaitingConsent> still;
    for (auto& w : awaitingConsent_) {
        const auto it = clients_.find(w.client);
        if (it == clients_.end()) continue;
        Client& client = it->second;
        std::optional<Account> administrator;
        const auto decision = scmelevation::consentOf(consent, *client.caller.account, w.program, administrator);
        if (decision == scmelevation::Consent::waiting && now < w.deadline) {
            still.push_back(std::move(w));
            continue;
        }
        WinCode code = errorCancelled;
        scmelevation::ElevatedChild child;
        if (decision == scmelevation::Consent::approved)
            code = scmelevation::startElevated(root_, w.request, client.passed.front(), *administrator, consent.digest, child);
        // A plain file closes at once, and the caller may remove it as soon as it
        // has the answer, as it may once a handle on Windows is closed.
        releaseHandedOver(client);
        if (code != winerr::success) {
            answer(w.client, errorReply(code));
            continue;
        }
        // The connection stays open as the process handle: its end is told there.
        Message reply = errorReply(winerr::success);
        reply["pid"] = std::to_string(child.pid);
        scmwire::send(client.fd, reply);
        elevated_[child.pid] = Elevated{client.id, child.exitChannel};
    }
    const bool changed = still.size() != awaitingConsent_.size();
    awaitingConsent_ = std::move(still);
    if (changed) listWaitingElevations();
}

void Broker::elevatedEnded(pid_t pid, int status) {
    const auto it = elevated_.find(pid);
    const std::uint32_t code = scmelevation::exitCodeOf(status, it->second.exitChannel);
    if (it->second.exitChannel >= 0) ::close(it->second.exitChannel);
    answer(it->second.client, Message{{"op", "ended"}, {"exitCode", std::to_string(code)}});
    elevated_.erase(it);
}

}  // namespace platform::scmbroker
