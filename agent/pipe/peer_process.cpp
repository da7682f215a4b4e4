#include "agent/pipe/peer_process.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/security/accounts.h"
#include "platform/processes/process_cache.h"
#include "platform/processes/process.h"
#include "platform/services/process_records.h"

#include "common/signing/publisher_signature.h"

namespace torva::nexory {
namespace {

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::string fileNamePart(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* peerRoleWord(PeerRole role) {
    switch (role) {
        case PeerRole::host: return "host";
        case PeerRole::nexory: return "nexory";
        case PeerRole::rejected: break;
    }
    return "rejected";
}

PeerProcess& currentPeer() {
    thread_local PeerProcess peer;
    return peer;
}

std::string ownUserSid() { return processUserSid(platform::ownProcessId()); }

std::string processUserSid(std::uint32_t pid) {
    auto account = platform::processTokenAccount(pid);
    return account.ok() ? account->sid : std::string();
}

std::string processImagePath(std::uint32_t pid) {
    const auto entry = platform::processById(pid);
    return entry ? entry->imagePath : std::string();
}

namespace {

// What the service manager tells of a client process.
struct PeerFacts {
    std::uint32_t sessionId = 0;
    std::string userSid;
};

// None when the manager does not answer.
std::optional<PeerFacts> peerFacts(std::uint32_t pid, std::uint64_t creationTime, std::uint32_t uid) {
    // Never destroyed: detached connection threads may still ask at exit.
    static auto& known = *new platform::LiveProcessCache<PeerFacts>();
    const platform::ProcessKey key{pid, creationTime, uid};
    if (auto hit = known.find(key)) return hit;
    const auto record = platform::lookupServiceProcess(pid);
    if (!record.ok()) return std::nullopt;
    PeerFacts facts;
    facts.sessionId = *record ? 0u : 1u;
    facts.userSid = *record ? (*record)->accountSid : processUserSid(pid);
    // Kept only for the very process that was asked about.
    if (!facts.userSid.empty() && platform::creationTimeOf(pid) == creationTime) known.remember(key, facts);
    return facts;
}

// The maker's signature on the very file the client runs, judged afresh for
// every connection; tried again while another program holds the file
// without read sharing (a scanner, an indexer). While the process runs its
// image the host lets nobody write that file, so the bytes verified are the
// bytes it runs.
bool makerSignedImage(const PeerIdentity& peer) {
    const auto wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    return peer.image.known() && isMakerSignedFile(peer.image.path, peer.image.file, wait);
}

}  // namespace

PeerIdentity recordPeer(const platform::PipeConnection& connection) {
    const auto peer = connection.peer();
    PeerIdentity identity;
    identity.processId = peer.pid;
    identity.uid = peer.uid;
    if (peer.pid == 0) return identity;
    // The image's answer carries the creation time it was read with.
    if (const auto image = platform::runningImageOf(peer.pid)) {
        identity.creationTime = image->creationTime;
        identity.image = PeerImage{image->path, image->file};
    } else {
        identity.creationTime = platform::creationTimeOf(peer.pid);
    }
    return identity;
}

bool stillRuns(const PeerIdentity& peer) {
    if (peer.processId == 0 || peer.creationTime == 0) return false;
    const auto image = platform::runningImageOf(peer.processId);
    if (platform::creationTimeOf(peer.processId) != peer.creationTime) return false;  // gone, or another process
    const platform::FileId now = image ? image->file : platform::FileId{};
    return now == peer.image.file;
}

PeerProcess peerProcess(const PeerIdentity& peer) {
    if (peer.processId == 0 || peer.creationTime == 0) return {};
    const auto facts = peerFacts(peer.processId, peer.creationTime, peer.uid);
    if (!facts) return {};
    PeerProcess record;
    record.processId = peer.processId;
    record.sessionId = facts->sessionId;
    record.creationTime = peer.creationTime;
    record.imagePath = peer.image.path;
    record.userSid = facts->userSid;
    record.complete = !record.userSid.empty() && record.creationTime != 0 && !record.imagePath.empty();
    return record;
}

PeerRole identifyPeer(PeerIdentity& peer) {
    if (peer.processId == 0 || peer.creationTime == 0) return PeerRole::rejected;  // no such live process
    const auto facts = peerFacts(peer.processId, peer.creationTime, peer.uid);
    if (!facts || facts->sessionId == 0) return PeerRole::rejected;
    if (lowerAscii(fileNamePart(peer.image.path)) != "torvanexory.exe") return PeerRole::host;
    if (!peer.makerSigned) peer.makerSigned = makerSignedImage(peer);
    return *peer.makerSigned ? PeerRole::nexory : PeerRole::host;
}

}  // namespace torva::nexory
