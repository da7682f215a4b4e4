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

PeerProcess peerProcess(const platform::PipeConnection& connection) {
    PeerProcess record;
    record.processId = connection.peer().pid;
    if (record.processId == 0) return record;
    record.sessionId = platform::processSessionId(record.processId);
    if (const auto entry = platform::processById(record.processId)) {
        record.creationTime = entry->creationTime;
        record.imagePath = entry->imagePath;
    }
    record.userSid = processUserSid(record.processId);
    record.complete = !record.userSid.empty() && record.creationTime != 0 && !record.imagePath.empty();
    return record;
}

PeerRole identifyPeer(const platform::PipeConnection& connection) {
    const std::uint32_t pid = connection.peer().pid;
    if (pid == 0 || !platform::processAlive(pid)) return PeerRole::rejected;
    if (platform::processSessionId(pid) == 0) return PeerRole::rejected;
    const std::string path = processImagePath(pid);
    if (lowerAscii(fileNamePart(path)) != "torvanexory.exe") return PeerRole::host;
    return isMakerSignedProgram(path) ? PeerRole::nexory : PeerRole::host;
}

}  // namespace torva::nexory
