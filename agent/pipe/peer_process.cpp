#include "agent/pipe/peer_process.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/security/accounts.h"
#include "platform/processes/process_cache.h"
#include "platform/processes/process.h"
#include "platform/processes/program_hold.h"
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

PeerProcess& currentPeer() {
    thread_local PeerProcess peer;
    return peer;
}

std::string processUserSid(std::uint32_t pid) {
    auto account = platform::processTokenAccount(pid);
    return account.ok() ? account->sid : std::string();
}

namespace {

// What the service manager tells of a client process.
struct PeerFacts {
    std::uint32_t sessionId = 0;
    std::string userSid;
};

// Never destroyed: detached connection threads may still ask at exit.
platform::LiveProcessCache<PeerFacts>& knownFacts() {
    static auto& known = *new platform::LiveProcessCache<PeerFacts>();
    return known;
}

PeerFacts factsOf(const std::optional<platform::ServiceProcess>& record, std::uint32_t pid) {
    PeerFacts facts;
    facts.sessionId = record ? 0u : 1u;
    facts.userSid = record ? record->accountSid : processUserSid(pid);
    return facts;
}

// Kept only for the very process that was asked about.
void rememberFacts(const platform::ProcessKey& key, const PeerFacts& facts) {
    if (!facts.userSid.empty() && platform::creationTimeOf(key.pid) == key.creationTime) knownFacts().remember(key, facts);
}

// None when the manager does not answer.
std::optional<PeerFacts> peerFacts(std::uint32_t pid, std::uint64_t creationTime, std::uint32_t uid) {
    const platform::ProcessKey key{pid, creationTime, uid};
    if (auto hit = knownFacts().find(key)) return hit;
    const auto record = platform::lookupServiceProcess(pid);
    if (!record.ok()) return std::nullopt;
    const PeerFacts facts = factsOf(*record, pid);
    rememberFacts(key, facts);
    return facts;
}

// A client process's image and the hold on its program, kept while it
// runs that program: the hold tells both that the process lives and that it
// runs the same program (a reused id is another process, whose program the
// hold does not see), so a later connection of the process reads nothing.
struct HeldPeer {
    std::uint64_t creationTime = 0;
    PeerImage image;
    std::shared_ptr<const platform::ProgramHold> hold;
};

class HeldPeers {
public:
    std::optional<HeldPeer> find(std::uint32_t pid, std::uint32_t uid) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find({pid, uid});
        if (found == entries_.end()) return std::nullopt;
        if (!found->second.hold->held()) {
            entries_.erase(found);
            return std::nullopt;
        }
        return found->second;
    }
    void remember(std::uint32_t pid, std::uint32_t uid, HeldPeer peer) {
        std::lock_guard lock(mutex_);
        // Full: every process is asked about afresh, and the holds are let go.
        if (entries_.size() >= capacity && entries_.find({pid, uid}) == entries_.end()) entries_.clear();
        entries_.insert_or_assign({pid, uid}, std::move(peer));
    }

private:
    static constexpr std::size_t capacity = 256;
    std::mutex mutex_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, HeldPeer> entries_;
};

HeldPeers& heldPeers() {
    static auto& held = *new HeldPeers();  // never destroyed: threads ask at exit
    return held;
}

// The maker's signature on the very file the client runs, judged afresh for
// every connection; tried again while another program holds the file
// without read sharing (a scanner, an indexer). While the process runs its
// image the host lets nobody write that file, so the bytes verified are the
// bytes it runs. The desktop program is started again and again from one
// file: the digest of its bytes is kept while the file stays unchanged, so
// a new connection checks the signature and its chain without hashing the
// whole program again.
bool makerSignedImage(const PeerIdentity& peer) {
    static auto& digests = *new SignedBytesMemory();  // never destroyed: connection threads may ask at exit
    const auto wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    return peer.image.known() && isMakerSignedFile(peer.image.path, peer.image.file, wait, digests);
}

}  // namespace

PeerIdentity recordPeer(const platform::PipeConnection& connection) {
    const auto peer = connection.peer();
    PeerIdentity identity;
    identity.processId = peer.pid;
    identity.uid = peer.uid;
    if (peer.pid == 0) return identity;
    if (auto known = heldPeers().find(peer.pid, peer.uid)) {
        identity.creationTime = known->creationTime;
        identity.image = known->image;
        identity.hold = known->hold;
        return identity;
    }
    auto held = platform::holdRunningImage(peer.pid);
    if (!held) {
        identity.creationTime = platform::creationTimeOf(peer.pid);
        return identity;
    }
    identity.creationTime = held->image.creationTime;
    identity.image = PeerImage{held->image.path, held->image.file};
    identity.hold = held->hold;
    // The manager told what it knows of the process with the image.
    if (held->managerAnswered)
        rememberFacts({peer.pid, identity.creationTime, peer.uid}, factsOf(held->service, peer.pid));
    heldPeers().remember(peer.pid, peer.uid, HeldPeer{identity.creationTime, identity.image, identity.hold});
    return identity;
}

bool stillRuns(const PeerIdentity& peer) {
    if (peer.processId == 0 || peer.creationTime == 0 || !peer.hold) return false;
    return peer.hold->held();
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
