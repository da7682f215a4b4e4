// The last check before anything moves: room for the delivery, the account's
// reserve, and the updater service when the plan needs it.
#include "app/install/folder_checks.h"
#include "app/install/windows/reserve.h"
#include "app/install/windows/win_world.h"
#include "platform/base/known_folders.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

constexpr std::int64_t roomBeyondDelivery = 67108864;  // 64 MiB

// Leaves the format unset, since these refusals concern the whole run and not one format.
replace::Step refusal(const char* cause, const char* step, const char* detail, std::int32_t code = 0) {
    replace::Step refused;
    refused.cause = cause;
    refused.step = step;
    refused.detail = detail;
    refused.code = code;
    return refused;
}

// The nearest level of the folder that exists is a real folder.
bool reserveCouldBeMade(const std::string& folder) {
    // Climbs from the folder towards the root past missing levels, and the first level that exists
    // decides. A link or a file there gives false, as does running out of levels.
    for (std::string level = folder; !level.empty(); level = platform::parentPath(level)) {
        const auto kind = platform::entryKind(level);
        if (kind == platform::EntryKind::missing) continue;
        return kind == platform::EntryKind::folder;
    }
    return false;
}

}  // namespace

// Four times the summed sizes of the wanted formats plus the fixed room. One artifact of
// 10,000,000 bytes needs 40,000,000 + 67,108,864 = 107,108,864 bytes. Sizes below 1 add nothing.
std::int64_t deliveryNeed(const catalogue::Build& build, const std::vector<std::string>& formats) {
    std::int64_t size = 0;
    for (const auto& artifact : build.artifacts) {
        if (std::find(formats.begin(), formats.end(), artifact.format.toStdString()) == formats.end()) continue;
        if (artifact.size >= 1) size += artifact.size;
    }
    return 4 * size + roomBeyondDelivery;
}

replace::Step WinWorld::prepare(const replace::Request&, const std::vector<std::string>& wanted, bool serviceMoves) {
    const std::int64_t need = deliveryNeed(build, wanted);
    // When the free space cannot be read, the check is passed over and the run goes on.
    if (const auto free = platform::freeSpace(userTemporaryFolder());
        free && *free < static_cast<std::uint64_t>(need))
        return refusal("disk-full", "check", "the temporary folder");

    if (ground.reserveFolder.empty())
        return refusal("system-refused", "reserve", "the account's reserve cannot be made");
    std::error_code error;
    // When looking is set, the folder chain is only examined and nothing is created; error then
    // stays 0.
    if (looking ? !reserveCouldBeMade(ground.reserveFolder) : !makeFolderChain(ground.reserveFolder, error))
        return refusal("system-refused", "reserve", "the account's reserve cannot be made", error.value());

    bool serviceNeeded = serviceMoves;
    // One wanted format placed by the service is enough to need it, even if no copies have to be
    // moved.
    for (const auto& format : wanted)
        if (const auto target = targetFolders.find(format); target != targetFolders.end() && target->second.byService)
            serviceNeeded = true;
    if (!serviceNeeded) return {};

    if (!ground.serviceQuestion) return refusal("service", "check", "absent");
    // The service's answer is kept between calls. It is asked again only when moves are now needed
    // and the earlier question did not cover them; an answer that covered moves also serves a
    // later call without them.
    if (!serviceAsked || (serviceMoves && !serviceAskedForMoves)) {
        serviceSeen = ground.serviceQuestion(serviceMoves);
        serviceAsked = true;
        serviceAskedForMoves = serviceMoves;
    }
    if (serviceSeen.diskFull) return refusal("disk-full", "check", "the service's pending folder");
    // A named failure is passed on as the cause before the plain "absent" below can hide it.
    if (!serviceSeen.answered && !serviceSeen.failure.empty())
        return refusal(serviceSeen.failure.c_str(), "check", "the service's question not answered");
    if (!serviceSeen.answered) return refusal("service", "check", "absent");
    if (serviceSeen.updaterTooOld) return refusal("service", "check", "too old to replace itself");
    if (serviceSeen.denied) return refusal("service", "check", "denied");
    // The level matters only when the service must move copies; placing alone is accepted at a
    // lower one.
    if (serviceMoves && serviceSeen.level < 2) return refusal("service", "check", "older than this request");
    return {};
}

}  // namespace torva::nexory
