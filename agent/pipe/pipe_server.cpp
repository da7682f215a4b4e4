#include "agent/pipe/pipe_server.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/names/names.h"
#include "common/tvrc/tvrc_pipe.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"

namespace torva::nexory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The answer frame's bytes for a reply; a reply that does not encode (a
// handler broke its rules) becomes internalError.
Bytes answerFrame(const Reply& reply, std::uint32_t requestId) {
    tvrc::Frame frame;
    frame.op = static_cast<std::uint16_t>(MessageType::reply);
    frame.requestId = requestId;
    try {
        frame.payload = tvrc::encodeReply(reply);
    } catch (const std::exception&) {
        Reply failed;
        failed.status = ReplyStatus::internalError;
        frame.payload = tvrc::encodeReply(failed);
    }
    Bytes bytes = tvrc::encodeFrame(frame);
    tvrc::wipeBytes(frame.payload);
    return bytes;
}

Reply answerOf(const tvrc::Frame& request, const RequestEntry& entry, PeerRole role, const PeerIdentity& peer) {
    if (request.op == static_cast<std::uint16_t>(MessageType::hello)) {
        Reply hello;
        hello.status = request.payload.empty() ? ReplyStatus::ok : ReplyStatus::protocolError;
        hello.agentVersion = names::version;
        return hello;
    }
    currentPeer() = peerProcess(peer);
    try {
        return entry(static_cast<MessageType>(request.op), request.payload, role);
    } catch (...) {
        Reply failed;
        failed.status = ReplyStatus::internalError;
        return failed;
    }
}

// The connections being served, per account and in all. A connection counts
// as unidentified from its accept until its first message tells its role,
// then as the desktop program's or as a host's. Hosts, and unidentified
// connections whose process is not named like the desktop program, share
// the account's bound less the room kept for its desktop program. That room
// holds for a user of the machine whatever other accounts hold: past the
// agent's bound in all, a connection of a process named like the desktop
// program is still taken while its account has fewer than the room's count
// of such connections, and it goes on only as the desktop program.
class LiveConnections {
public:
    explicit LiveConnections(const ServeOptions& options)
        : perAccount_(options.connectionsPerAccount),
          room_(std::min(options.desktopRoom, options.connectionsPerAccount)),
          others_(options.connectionsPerAccount - room_),
          inAll_(options.connectionsInAll) {}

    enum class Admission { refused, taken, takenInRoom };

    // Refused (and nothing counted) when the account, or (for a process not
    // named like the desktop program) the account's share beside its
    // desktop program's room, is at its bound, or when the agent is and the
    // connection may not use its account's room (a desktop-named process,
    // below the room's count; taken in the room, the connection's thread
    // then lets it go on only from a user of the machine).
    Admission opened(std::uint32_t uid, bool desktopNamed) {
        std::lock_guard lock(mutex_);
        Held& held = ofAccount_[uid];
        Admission admission = Admission::taken;
        if (held.total() >= perAccount_ || (!desktopNamed && held.others() >= others_))
            admission = Admission::refused;
        else if (open_.load() >= static_cast<int>(inAll_))
            admission = desktopNamed && held.desktopNamed() < room_ ? Admission::takenInRoom : Admission::refused;
        if (admission == Admission::refused) {
            if (held.total() == 0) ofAccount_.erase(uid);
            return admission;
        }
        ++(desktopNamed ? held.unidentifiedDesktop : held.unidentified);
        ++open_;
        return admission;
    }
    // The connection's role is known: false (it stays unidentified) when a
    // host named like the desktop program finds the account's share full.
    bool identified(std::uint32_t uid, bool desktopNamed, PeerRole role) {
        std::lock_guard lock(mutex_);
        Held& held = ofAccount_[uid];
        if (role == PeerRole::host && desktopNamed && held.others() >= others_) return false;
        --(desktopNamed ? held.unidentifiedDesktop : held.unidentified);
        ++(role == PeerRole::nexory ? held.desktop : held.hosts);
        return true;
    }
    // Marked before the count drops, so a wait that sees no open connection
    // also sees that one ended. `role` as identified() last took it
    // (rejected: still unidentified).
    void closed(std::uint32_t uid, bool desktopNamed, PeerRole role) {
        endedSinceCompact_ = true;
        std::lock_guard lock(mutex_);
        if (auto it = ofAccount_.find(uid); it != ofAccount_.end()) {
            Held& held = it->second;
            --(role == PeerRole::nexory ? held.desktop
               : role == PeerRole::host ? held.hosts
               : desktopNamed           ? held.unidentifiedDesktop
                                        : held.unidentified);
            if (held.total() == 0) ofAccount_.erase(it);
        }
        --open_;
    }
    // While connections are open, or some ended since, the accept loop
    // looks again after each quiet spell.
    bool watched() const { return open_.load() > 0 || endedSinceCompact_.load(); }
    // True once after connections ended, when none is open now.
    bool takeQuietEnd() {
        if (open_.load() != 0) return false;
        return endedSinceCompact_.exchange(false);
    }

private:
    struct Held {
        std::size_t unidentified = 0;         // of processes not named like the desktop program
        std::size_t unidentifiedDesktop = 0;  // of processes named like it
        std::size_t desktop = 0;
        std::size_t hosts = 0;
        std::size_t others() const { return unidentified + hosts; }
        std::size_t desktopNamed() const { return unidentifiedDesktop + desktop; }
        std::size_t total() const { return unidentified + unidentifiedDesktop + desktop + hosts; }
    };
    const std::size_t perAccount_;
    const std::size_t room_;
    const std::size_t others_;
    const std::size_t inAll_;
    std::mutex mutex_;
    std::map<std::uint32_t, Held> ofAccount_;
    std::atomic<int> open_{0};
    std::atomic<bool> endedSinceCompact_{false};
};

// Whether the connecting process goes by the desktop program's name, as
// far as a look that asks nobody can tell: it only decides which share a
// connection counts toward, never its role.
bool namedLikeDesktop(std::uint32_t pid) {
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return text;
    };
    return lower(platform::listedImageName(pid)) == lower(names::applicationProgram);
}

// Only a user of the machine runs the desktop program.
bool machineUser(std::uint32_t pid) {
    const auto account = platform::processTokenAccount(pid);
    return account && account->kind == platform::AccountKind::interactiveUser;
}

void sleepUnlessStopped(std::chrono::milliseconds period, const std::atomic<bool>& stop) {
    const auto until = std::chrono::steady_clock::now() + period;
    while (!stop.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(period, platform::pipePollPeriod));
}

}  // namespace

void serveConnection(platform::PipeConnection connection, RequestEntry entry,
                     std::chrono::milliseconds firstMessageTimeout, const RoleAdmission& admitted,
                     std::chrono::milliseconds laterMessageTimeout) {
    // The client as it is now: later messages count only while its process
    // runs this same program (one that exec'd another since is refused).
    PeerIdentity peer = recordPeer(connection);
    bool identified = false;
    PeerRole role = PeerRole::rejected;
    for (;;) {
        platform::PipeWait wait;
        wait.deadline = std::chrono::steady_clock::now() + (identified ? laterMessageTimeout : firstMessageTimeout);
        auto message = connection.readMessage(tvrc::pipeFraming, wait);
        if (!message.ok()) break;
        if (!stillRuns(peer)) {
            tvrc::wipeBytes(*message);
            break;
        }
        if (!identified) {
            role = identifyPeer(peer);
            identified = true;
            if (role != PeerRole::rejected && admitted && !admitted(role)) role = PeerRole::rejected;
        }
        tvrc::Frame request;
        const bool decoded = role != PeerRole::rejected && tvrc::decodeFrame(*message, request);
        tvrc::wipeBytes(*message);
        if (!decoded) break;
        Reply reply = answerOf(request, entry, role, peer);
        tvrc::wipeBytes(request.payload);
        Bytes frame = answerFrame(reply, request.requestId);
        tvrc::wipeBytes(reply.payload);
        const platform::WinCode written = connection.writeAll(frame);
        tvrc::wipeBytes(frame);
        if (written != platform::winerr::success) break;
    }
    connection.close();
}

void servePipe(std::string_view pipeName, const RequestEntry& entry, const std::atomic<bool>& stopServing,
               const ServeOptions& options) {
    platform::PipeListener listener;
    const auto live = std::make_shared<LiveConnections>(options);
    while (!stopServing.load()) {
        if (!listener.isListening()) {
            // The name may be held by another process: never share it, try later.
            auto created = platform::PipeListener::create(pipeName);
            if (!created.ok()) {
                sleepUnlessStopped(options.retryPeriod, stopServing);
                continue;
            }
            listener = std::move(created.value());
        }
        // A quiet spell ends the wait, so that the heap can be compacted after connections.
        platform::PipeWait wait{std::nullopt, &stopServing};
        if (live->watched() && options.compactHeap)
            wait.deadline = std::chrono::steady_clock::now() + options.compactAfter;
        auto client = listener.accept(wait);
        if (!client.ok()) {
            if (client.error() == platform::winerr::waitTimeout && live->takeQuietEnd()) options.compactHeap();
            continue;
        }
        if (stopServing.load()) continue;
        const std::uint32_t uid = client->peer().uid;
        const bool desktopNamed = namedLikeDesktop(client->peer().pid);
        const auto admission = live->opened(uid, desktopNamed);
        if (admission == LiveConnections::Admission::refused) continue;  // closed unanswered
        const bool inRoom = admission == LiveConnections::Admission::takenInRoom;
        std::thread([connection = std::move(client.value()), entry, live, uid, desktopNamed, inRoom,
                     first = options.firstMessageTimeout, later = options.laterMessageTimeout]() mutable {
            PeerRole counted = PeerRole::rejected;
            // Asked here rather than on the accept loop: the answer may take the service manager's.
            if (inRoom && !machineUser(connection.peer().pid)) {
                connection.close();
                live->closed(uid, desktopNamed, counted);
                return;
            }
            serveConnection(
                std::move(connection), std::move(entry), first,
                [&](PeerRole role) {
                    // Past the agent's bound, the room serves the desktop program alone.
                    if (inRoom && role != PeerRole::nexory) return false;
                    if (!live->identified(uid, desktopNamed, role)) return false;
                    counted = role;
                    return true;
                },
                later);
            live->closed(uid, desktopNamed, counted);
        }).detach();
    }
}

void wakePipeServer(std::string_view pipeName) {
    auto connection = platform::connectPipe(pipeName);
    if (connection.ok()) connection->close();
}

}  // namespace torva::nexory
