#include "updater/requests/plugin_requests.h"

#include <sodium.h>

#include <algorithm>

#include "common/base/sha256_hex.h"
#include "common/grants/pending_names.h"
#include "common/plugins/plugin_identity.h"
#include "platform/base/win_path.h"
#include "platform/security/file_security.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_install.h"
#include "common/plugin_engine/plugin_places.h"
#include "common/plugin_engine/plugin_removal.h"

namespace torva::nexory::plugins {
namespace {

constexpr std::string_view installPrefix = updates::pending::installPrefix;
constexpr std::string_view olderPrefix = updates::pending::olderPrefix;
constexpr std::string_view removePrefix = updates::pending::removePrefix;
constexpr std::string_view requestSuffix = updates::pending::requestSuffix;
constexpr std::uint64_t emptyRequestLimit = 4096;
constexpr std::size_t listLimit = 1024;

bool isEmptyRequest(const TakenFile& taken) {
    return taken.state == TakenFile::State::read && taken.bytes.empty() && taken.deleted;
}

bool isReqName(const std::string& name, std::string_view prefix) {
    return name.starts_with(prefix) && name.ends_with(requestSuffix) &&
           name.size() > prefix.size() + requestSuffix.size();
}

// Each request returns whether it was there to take; `granted` says
// whether a grant of its name stood for it (what the pass's limits count).
bool installRequest(PendingFolder& pending, const std::string& name, std::string_view installFolder,
                    const GrantLookup& grantLookup, const EngineSeams& seams, std::string& label,
                    std::vector<std::string>& lines, bool& granted) {
    // Read through the handle in blocks, never whole: the copy the install
    // stages and the digest the grants are judged by come from one pass.
    updates::HeldRequestFile taken = pending.takeHeld(name, pluginBytesLimit);
    if (taken.state == TakenFile::State::absent) return false;
    label = "install";
    const auto parts = updates::pending::installRequestParts(name);
    const PluginFormat* format = parts ? formatById(parts->formatId) : nullptr;
    if (format == nullptr) {
        lines.push_back("install rejected name");
        return true;
    }
    label = "install-" + std::string(format->id);
    if (!taken.consumed()) {
        lines.push_back(label + " rejected archive");
        return true;
    }
    PluginSource source(taken.file, taken.size, installFolder);
    // Only the grant written for these very bytes is used up: a file another
    // user dropped under the name first leaves the grant to the real one.
    const std::string fileName(parts->fileName);
    const auto identity = parseIdentityRecord(source.identityText());
    std::optional<grant::Grant> named;
    const grant::Fits fits = [&](const grant::Grant& candidate) {
        if (!named) named = candidate;
        if (!identity) return false;
        const std::string& digest = source.digest();
        return !digest.empty() && grantFitsPlugin(candidate, *format, fileName, *identity, digest);
    };
    const auto grant = grantLookup ? grantLookup(grant::Kind::install, name, fits) : std::nullopt;
    granted = grant || named;
    if (!grant && !named) {
        lines.push_back(label + " rejected unauthorized");
        return true;
    }
    // Without a grant that fits, the install step refuses the request for
    // whatever its bytes lack, as it would have under the named grant.
    lines.push_back(label + " " +
                    installPluginRequest(*format, fileName, source, InstallOptions{}, grant ? &*grant : &*named, seams));
    return true;
}

bool olderRequest(PendingFolder& pending, const std::string& name, std::string_view removedFolder,
                  const EngineSeams& seams, std::string& label, std::vector<std::string>& lines) {
    const TakenFile taken = pending.take(name, emptyRequestLimit);
    if (taken.state == TakenFile::State::absent) return false;
    if (!isEmptyRequest(taken)) {
        lines.push_back("older rejected file");
        return true;
    }
    const auto request = parseOlderName(name);
    if (!request) {
        lines.push_back("older rejected name");
        return true;
    }
    label = "older-" + std::string(request->format->id) + "-" + request->name;
    lines.push_back(label + " " +
                    applyOlderRequest(request->name, *request->format, request->version, removedFolder,
                                      PlaceMode::service, seams));
    return true;
}

bool removeRequest(PendingFolder& pending, const std::string& name, std::string_view removedFolder,
                   std::string_view removalFolder, const GrantLookup& grantLookup, const EngineSeams& seams,
                   std::string& label, std::vector<std::string>& lines, bool& granted) {
    const TakenFile taken = pending.take(name, emptyRequestLimit);
    if (taken.state == TakenFile::State::absent) return false;
    if (!isEmptyRequest(taken)) {
        lines.push_back("remove rejected file");
        return true;
    }
    const RemoveRequest request = parseRemoveName(name);
    if (!request.valid) {
        lines.push_back("remove rejected name");
        return true;
    }
    label = removalName(request);
    granted = static_cast<bool>(grantLookup ? grantLookup(grant::Kind::remove, name, {}) : std::nullopt);
    if (!granted) {
        lines.push_back(label + " rejected unauthorized");
        return true;
    }
    lines.push_back(label + " " +
                    removePluginFormat(request.productId, removedFolder, PlaceMode::service, request.format,
                                       request.byFormat, removalFolder, seams));
    return true;
}

// One request from its take to its line; an exception answers "<label> rejected memory".
// Returns whether the request was counted (it was there to take).
template <typename Handle>
bool guarded(std::string label, std::vector<std::string>& lines, Handle&& handle) {
    try {
        return handle(label);
    } catch (...) {
        lines.push_back(label + " rejected memory");
        return true;
    }
}

}  // namespace

std::vector<std::string> applyPluginRequests(PendingFolder& pending, std::string_view installFolder,
                                             std::string_view removedFolder, const GrantLookup& grantLookup,
                                             const EngineSeams& seams, const RemovedStorePurge& purgeRemovedStore) {
    deleteMatching(installFolder, "plugin-*.incoming");
    // Taken in turn by owner from a wider look than one pass takes, so that
    // names another account heaps up never push a request out of the pass.
    std::vector<std::string> names = pending.inTurnByOwner(pending.requestNames(16 * listLimit));
    if (names.size() > listLimit) names.resize(listLimit);
    std::vector<std::string> lines;

    // Only requests that a grant of their name stands for count toward the
    // limits: names anyone may drop keep no granted request waiting.
    std::size_t installs = 0;
    for (const auto& name : names) {
        if (!name.starts_with(installPrefix) || name.size() <= installPrefix.size()) continue;
        // Past the limit a request is taken unread and gets no line.
        if (installs == installRequestsPerPass) {
            (void)pending.take(name, 0);
            continue;
        }
        bool granted = false;
        if (guarded("install", lines, [&](std::string& label) {
                return installRequest(pending, name, installFolder, grantLookup, seams, label, lines, granted);
            }) &&
            granted)
            ++installs;
    }

    std::size_t olders = 0;
    for (const auto& name : names) {
        if (!isReqName(name, olderPrefix)) continue;
        if (olders == olderRequestsPerPass) {
            (void)pending.take(name, 0);
            continue;
        }
        if (guarded("older", lines,
                    [&](std::string& label) { return olderRequest(pending, name, removedFolder, seams, label, lines); }))
            ++olders;
    }

    std::size_t removes = 0;
    std::string removalFolder;
    for (const auto& name : names) {
        if (!isReqName(name, removePrefix)) continue;
        if (removes == removeRequestsPerPass) {
            (void)pending.take(name, 0);
            continue;
        }
        if (removalFolder.empty()) removalFolder = platform::joinPath(removedFolder, stampText());
        bool granted = false;
        if (guarded("remove", lines, [&](std::string& label) {
                return removeRequest(pending, name, removedFolder, removalFolder, grantLookup, seams, label, lines,
                                     granted);
            }) &&
            granted)
            ++removes;
    }

    if (purgeRemovedStore && isAdminOnly(removedFolder)) purgeRemovedStore(removedFolder);
    return lines;
}

}  // namespace torva::nexory::plugins
