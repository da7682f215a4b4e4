#include "agent/peer_process.h"

#include <algorithm>

#include "platform/accounts.h"
#include "platform/process.h"
#include "platform/service_manager.h"

#include "agent/maker_program_check.h"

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

PeerProcess recordOf(std::uint32_t pid, std::uint32_t session) {
    PeerProcess record;
    record.processId = pid;
    record.sessionId = session;
    if (const auto entry = platform::processById(pid)) {
        record.creationTime = entry->creationTime;
        record.imagePath = entry->imagePath;
    }
    record.userSid = processUserSid(pid);
    record.complete = !record.userSid.empty() && record.creationTime != 0 && !record.imagePath.empty();
    return record;
}

}  // namespace

PeerProcess peerProcess(const platform::PipeConnection& connection) {
    const std::uint32_t pid = connection.peer().pid;
    if (pid == 0) return {};
    return recordOf(pid, platform::processSessionId(pid));
}

PeerProcess peerProcess(const platform::PipeConnection& connection, std::uint32_t knownSession) {
    const std::uint32_t pid = connection.peer().pid;
    if (pid == 0) return {};
    return recordOf(pid, knownSession);
}

PeerRole roleOf(const PeerProcess& peer) {
    if (peer.processId == 0 || peer.creationTime == 0) return PeerRole::rejected;  // no such live process
    if (peer.sessionId == 0) return PeerRole::rejected;
    if (lowerAscii(fileNamePart(peer.imagePath)) != "torvanexory.exe") return PeerRole::host;
    return isMakerSignedProgram(peer.imagePath) ? PeerRole::nexory : PeerRole::host;
}

PeerRole identifyPeer(const platform::PipeConnection& connection) {
    const std::uint32_t pid = connection.peer().pid;
    return pid == 0 ? PeerRole::rejected : identifyPeer(connection, platform::processSessionId(pid));
}

PeerRole identifyPeer(const platform::PipeConnection& connection, std::uint32_t knownSession) {
    const std::uint32_t pid = connection.peer().pid;
    if (pid == 0) return PeerRole::rejected;
    PeerProcess peer;
    peer.processId = pid;
    peer.sessionId = knownSession;
    if (const auto entry = platform::processById(pid)) {
        peer.creationTime = entry->creationTime;
        peer.imagePath = entry->imagePath;
    }
    return roleOf(peer);
}

}  // namespace torva::nexory
