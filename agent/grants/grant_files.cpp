#include "agent/grants/grant_files.h"

#include <atomic>

#include "common/names/names.h"
#include "agent/grants/internal/grant_check.h"
#include "agent/grants/install_manifests.h"
#include "agent/base/reply_builders.h"
#include "platform/processes/process.h"
#include "platform/base/win_path.h"

namespace torva::nexory {
namespace {

namespace grant = updates::grant;

constexpr platform::FileTime unixEpochAsFileTime = 116444736000000000ULL;
constexpr int nameAttempts = 8;

// Taken once per attempt, so names stay distinct across threads.
std::atomic<std::uint32_t> grantNameCounter{0};

bool isNotReadyError(platform::WinCode code) {
    return code == platform::winerr::pathNotFound || code == platform::winerr::fileNotFound ||
           code == platform::winerr::accessDenied;
}

}  // namespace

std::string grantsFolderOf(const std::string& programPath) {
    if (programPath.empty()) return {};
    const std::string folder = platform::parentPath(programPath);
    if (folder.empty()) return {};
    return platform::joinPath(platform::joinPath(folder, names::updatesFolderName), names::authorizedFolderName);
}

std::string grantsFolder() {
    const std::string program = platform::ownProgramPath();
    // Only a Windows-form path names a folder of the machine.
    if (program.size() < 3 || program[1] != ':') return {};
    return grantsFolderOf(program);
}

GrantWrite writeGrant(const std::string& folder, grant::Grant& request) {
    if (!request.isWellFormed()) return GrantWrite::failed;
    if (folder.empty() || platform::entryKind(folder) != platform::EntryKind::folder) return GrantWrite::folderNotReady;
    const platform::FileTime now = platform::fileTimeNow();
    request.issued = static_cast<std::int64_t>((now - unixEpochAsFileTime) / 10000000ULL);
    const std::string text = request.text();

    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const std::string name =
            grant::grantFileStem(platform::fileTimeNow(), static_cast<std::uint32_t>(platform::ownProcessId()),
                                 grantNameCounter.fetch_add(1));
        const std::string temporary = platform::joinPath(folder, name + std::string(grant::writingSuffix));
        const std::string final = platform::joinPath(folder, name + std::string(grant::grantSuffix));
        auto opened = platform::openFile(temporary, platform::accessWrite | platform::accessDelete, platform::shareNone,
                                         platform::Disposition::createNew);
        if (!opened) {
            const platform::WinCode error = opened.error();
            if (error == platform::winerr::fileExists || error == platform::winerr::alreadyExists) continue;
            return isNotReadyError(error) ? GrantWrite::folderNotReady : GrantWrite::failed;
        }
        platform::File& file = opened.value();
        const bool done = file.write(text) == platform::winerr::success && file.flush() == platform::winerr::success &&
                          file.renameTo(final, false) == platform::winerr::success;
        // A failed write leaves nothing: the final name only ever holds a complete file.
        if (!done) file.deleteHeld();
        file.close();
        return done ? GrantWrite::written : GrantWrite::failed;
    }
    return GrantWrite::failed;
}

Reply handleDeliveryGrant(const CatalogueState& catalogue, const AccountView& account,
                          const std::function<std::string()>& folder, std::span<const std::uint8_t> payload,
                          PeerRole role) {
    Reply reply;
    if (role != PeerRole::nexory) {
        reply.status = ReplyStatus::denied;
        reply.code = "NEXORY_NOT_RECOGNISED";
        return reply;
    }
    reply.status = ReplyStatus::protocolError;
    if (payload.empty() || payload.size() > grant::maxTextBytes) return reply;
    auto parsed = grant::parseGrant(
        std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    if (!parsed || !parsed->isWellFormed()) return reply;

    const bool install = parsed->kind == grant::Kind::install;
    const InstallManifest normal = install ? installManifest(catalogue, account, parsed->product, false) : InstallManifest{};
    const InstallManifest beta = install ? installManifest(catalogue, account, parsed->product, true) : InstallManifest{};
    const bool allowed = matchesManifest(*parsed, normal) || (install && !parsed->older && matchesManifest(*parsed, beta));
    if (!allowed) {
        reply.status = ReplyStatus::denied;
        reply.code = "GRANT_REFUSED";
        return reply;
    }
    switch (writeGrant(folder(), *parsed)) {
    case GrantWrite::written: reply.status = ReplyStatus::ok; break;
    case GrantWrite::folderNotReady:
        reply.status = ReplyStatus::storageError;
        reply.code = "GRANT_NOT_READY";
        break;
    case GrantWrite::failed: reply.status = ReplyStatus::internalError; break;
    }
    return reply;
}

}  // namespace torva::nexory
