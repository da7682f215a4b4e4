/*
 * Routes each request to its handler and logs the outcome. Usage queries are answered without the
 * request mutex, and the agent log is read before taking it; everything after those two runs under
 * it. Host counts and delivery grants are answered first, and the rest goes to the service's
 * handle, which may let the mutex go for a store exchange. The entry built at the end ties this to
 * the pipe server.
 */
#include "agent/service/request_dispatcher.h"

#include <chrono>
#include <string>

#include "agent/log/agent_log_request.h"
#include "agent/usage/usage_query.h"

namespace torva::nexory {

std::atomic<bool> updateRequired{false};

namespace {

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    return ns.count() < 0 ? 0 : ns.count() / 1000000;
}

// Every host that speaks to the agent is recorded, so that the host count
// tells the desktop application whether a program may hold a plug-in.
void registerHostPeer(DispatchContext& context, PeerRole role, const PeerProcess& peer) {
    // A peer without complete process details is not recorded. This runs before the type is looked
    // at, so a host counts even when its request is then refused.
    if (role != PeerRole::host || !peer.complete || !context.hosts) return;
    context.hosts->registerHost(peer.processId, peer.creationTime);
}

}  // namespace

Reply dispatchRequest(DispatchContext& context, MessageType type, std::span<const std::uint8_t> payload,
                      PeerRole role, const PeerProcess& peer) {
    // Taken before the mutex, so a host's elapsed time includes the wait for it.
    const auto start = std::chrono::steady_clock::now();
    const auto typeNumber = static_cast<std::uint16_t>(type);
    registerHostPeer(context, role, peer);

    if (type == MessageType::usageQuery) {
        Reply reply = handleUsageQuery(context.usage, payload, role, peer.userSid);
        // Successful usage queries leave no log line; only failures do.
        if (reply.status != ReplyStatus::ok) logRequest(typeNumber, role, reply, peer);
        return reply;
    }
    if (type == MessageType::agentLog) {
        Reply reply = readAgentLogTail(payload, role);
        std::lock_guard lock(context.requestMutex);
        logRequest(typeNumber, role, reply, peer);
        return reply;
    }

    std::unique_lock lock(context.requestMutex);
    Reply reply;
    if (type == MessageType::hostQuery) {
        // The role is checked before the payload, so an unrecognised caller gets denied even with
        // a malformed request.
        if (role != PeerRole::nexory) {
            reply.status = ReplyStatus::denied;
            reply.code = "NEXORY_NOT_RECOGNISED";
        } else if (!payload.empty()) {
            reply.status = ReplyStatus::protocolError;
        } else {
            reply.status = ReplyStatus::ok;
            // The count travels as decimal text in the code field: three live hosts give "3", and
            // no host registry gives "0".
            reply.code = std::to_string(context.hosts ? context.hosts->liveHostCount() : 0);
        }
        logRequest(typeNumber, role, reply, peer);
        return reply;
    }
    if (type == MessageType::deliveryGrant) {
        reply = context.service->deliveryGrant(payload, role);
        logRequest(typeNumber, role, reply, peer);
        return reply;
    }
    // A store exchange (the catalogue) runs with the mutex released, so that
    // a slow or large answer does not hold the user's other requests.
    const ReleasedStep released = [&lock](const std::function<void()>& step) {
        lock.unlock();
        // The destructor takes the mutex back even when the step throws, so the handler resumes or
        // unwinds with the shared state guarded again.
        struct Relock {
            std::unique_lock<std::mutex>& lock;
            ~Relock() { lock.lock(); }
        } relock{lock};
        step();
    };
    reply = context.service->handle(type, payload, role, released);
    // Replaces the service's own figure, which starts only once the mutex is held.
    if (role == PeerRole::host) reply.elapsedMs = millisecondsSince(start);
    logRequest(typeNumber, role, reply, peer);
    return reply;
}

RequestEntry makeDispatchEntry(std::shared_ptr<DispatchContext> context) {
    // The entry shares ownership of the context, so each copy keeps it alive. The peer is looked
    // up at every call, not when the entry is built.
    return [context = std::move(context)](MessageType type, std::span<const std::uint8_t> payload, PeerRole role) {
        return dispatchRequest(*context, type, payload, role, currentPeer());
    };
}

}  // namespace torva::nexory
