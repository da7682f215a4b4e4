/*
 * Decides whether an incoming plug-in may be installed and, if so, hands it to the placement. The
 * public overloads narrow down to one that takes the engine lock and runs installLocked, where the
 * checks follow a fixed order: size, name, grant and identity, then the place, the staged copy's
 * signature, the former copy and other copies in the place. The first failing check returns its
 * "rejected ..." answer. A foreign former copy is moved aside before the last check, and a guard
 * returns it if the install does not go through.
 */
#include "common/plugin_engine/plugin_install.h"

#include "common/grants/pending_names.h"

#include <algorithm>

#include "common/signing/publisher_signature.h"
#include "common/base/version_text.h"
#include "platform/files/files.h"
#include "platform/base/win_path.h"
#include "common/plugin_engine/plugin_files.h"
#include "common/plugin_engine/internal/plugin_folders.h"
#include "common/plugin_engine/plugin_places.h"
#include "common/plugin_engine/internal/plugin_placement.h"

namespace torva::nexory::plugins {
namespace {

// The grant is for an install of this file name in this format, whichever attempt it names.
bool grantNameMatches(std::string_view grantName, const PluginFormat& format, std::string_view fileName) {
    const std::string folded = platform::asciiLower(grantName);  // names compare ignoring case
    // A name that does not split into the parts of an install request yields no value, and the
    // grant does not match.
    const auto parts = updates::pending::installRequestParts(folded);
    return parts && platform::equalsIgnoreCase(parts->formatId, format.id) &&
           platform::equalsIgnoreCase(parts->fileName, fileName);
}

// Absent also covers a bundle holding nothing but leftover incoming files. Foreign is the answer
// for everything that could not be proved to be the same product with the maker's signature,
// including a binary that cannot be opened.
enum class Former { absent, sameProduct, foreign };

// The version is filled in for sameProduct alone and stays empty otherwise.
struct FormerCopy {
    Former kind = Former::absent;
    std::string version;
};

// Finds out what lies at the target now. The handle opened here closes on return, which matters
// because its sharing would block the renames of the placement that follows.
FormerCopy judgeFormer(const PluginFormat& format, std::string_view target, std::string_view binary,
                       const PluginIdentity& incoming, const EngineSeams& seams) {
    const auto targetKind = platform::entryKind(target);
    if (targetKind == platform::EntryKind::missing || (format.isBundle() && bundleHoldsOnlyNewFiles(target)))
        return {};
    FormerCopy foreign{Former::foreign, {}};
    // Something is at the target but its binary is missing or not a plain file, as in a bundle
    // folder with other content; it is treated as someone else's.
    if (platform::entryKind(binary) != platform::EntryKind::file) return foreign;
    if (format.isBundle() && targetKind != platform::EntryKind::folder) return foreign;
    auto opened = openPluginForRead(binary, seams);
    if (!opened) return foreign;
    // Signature and identity are read through the same open handle, so a signed file cannot be
    // swapped for another between the two checks.
    if (verifyPublisherSignature(binary, &*opened, false, pinnedSigners) != signedByMaker) return foreign;
    const auto identity = identityOfHandle(&*opened);
    if (!identity || identity->productId != incoming.productId) return foreign;
    return {Former::sameProduct, identity->version};
}

// The caller must hold engineMutex, since the former copy is judged first and replaced later, and
// another install in between would make that judgement stale.
std::string installLocked(const PluginFormat& format, std::string_view place, std::string_view fileName,
                          PluginSource& source, const InstallOptions& options, const grant::Grant* grant,
                          const EngineSeams& seams) {
    const PlaceMode mode = options.mode;
    if (source.size() == 0 || source.size() > pluginBytesLimit) return "rejected archive";
    if (!isValidFileName(fileName, format)) return "rejected name";
    // Service mode does not go on without a grant; user mode may, but a grant that is passed is
    // checked in full there too.
    if (mode == PlaceMode::service && grant == nullptr) return "rejected unauthorized";
    const auto identity = parseIdentityRecord(source.identityText());
    // The identity record carries the format's display name, whereas the grant is compared with
    // the format's id.
    if (!identity || identity->format != format.displayName) return "rejected record";
    if (grant != nullptr) {
        const std::string& digest = source.digest();
        if (digest.empty()) return "rejected archive";
        if (!grantFitsPlugin(*grant, format, fileName, *identity, digest)) return "rejected unauthorized";
    }
    // With a grant just its own flags count: if it does not allow older versions, fallbackOlder
    // set to true changes nothing. The fallbacks apply in user mode without a grant.
    const bool older = grant ? grant->older : (mode == PlaceMode::user && options.fallbackOlder);
    const bool replace = grant ? grant->replace : (mode == PlaceMode::user && options.fallbackReplace);

    // The same finding gets opposite words by mode: a service place fails for lacking protection,
    // a user place for having it.
    switch (placeCheck(place, mode)) {
        case placeSuits:
            break;
        case placeWrongProtection:
            return mode == PlaceMode::service ? "rejected unprotected" : "rejected protected";
        default:
            return "rejected folder";
    }

    const std::string staged = source.staged();
    if (staged.empty()) return "rejected write";
    // The check runs on the staged file because this same path is handed to placeIncomingFile at
    // the end.
    if (verifyPublisherSignature(staged, nullptr, true, pinnedSigners) != signedByMaker) return "rejected publisher";

    const std::string target = platform::joinPath(place, fileName);
    const std::string binary = binaryPath(target, format);
    SetAsideGuard guard;  // put back on every exit that does not commit it
    const FormerCopy former = judgeFormer(format, target, binary, *identity, seams);
    // An equal version skips the comparison, so reinstalling the same version needs no extra
    // right.
    if (former.kind == Former::sameProduct && former.version != identity->version) {
        const auto order = compareVersionTexts(former.version, identity->version);
        // With 2.1.0 installed and 2.0.0 incoming the order is positive, so the install is refused
        // unless older is set. Versions that cannot be compared are refused even then.
        if (!order.comparable || (order.order > 0 && !older)) return "rejected version";
    } else if (former.kind == Former::foreign) {
        if (!replace) return "rejected foreign";
        // Arms the guard. From here on each return puts the former copy back unless the placement
        // has committed the guard.
        if (auto answer = putFormerAside(format, target, mode, guard, seams); answer != "ok") return answer;
    }
    // A refusal at this point can come after a foreign copy was moved aside; the guard's
    // destructor then restores it.
    if (!older && newerCopyElsewhere(format, place, *identity, target)) return "rejected version";
    return placeIncomingFile(staged, format, place, target, *identity, mode, guard, seams);
}

}  // namespace

// Ties a grant to one exact plug-in: the digest fixes the bytes, the identity fields must equal
// the record's, and the name must be an install request for this file. Whether older versions or
// replacing are allowed is not looked at here; installLocked reads those flags itself.
bool grantFitsPlugin(const grant::Grant& grant, const PluginFormat& format, std::string_view fileName,
                     const PluginIdentity& identity, std::string_view binaryDigest) {
    return grant.kind == grant::Kind::install && grant.format == format.id && grant.product == identity.productId &&
           grant.build == identity.buildId && grant.version == identity.version && grant.binary == binaryDigest &&
           grantNameMatches(grant.name, format, fileName);
}

std::string installPluginRequest(const PluginFormat& format, std::string_view fileName,
                                 std::span<const std::uint8_t> bytes, std::string_view programFolder,
                                 const InstallOptions& options, const grant::Grant* grant,
                                 const EngineSeams& seams) {
    // usualFolders gives an empty text for an unknown format id or when Windows reports no base
    // folder; it goes on as the place and is left to placeCheck.
    return installPlugin(format, usualFolders(format.id), fileName, bytes, programFolder, options, grant, seams);
}

std::string installPluginRequest(const PluginFormat& format, std::string_view fileName, PluginSource& source,
                                 const InstallOptions& options, const grant::Grant* grant, const EngineSeams& seams) {
    return installPlugin(format, usualFolders(format.id), fileName, source, options, grant, seams);
}

std::string installPlugin(const PluginFormat& format, std::string_view place, std::string_view fileName,
                          std::span<const std::uint8_t> bytes, std::string_view programFolder,
                          const InstallOptions& options, const grant::Grant* grant, const EngineSeams& seams) {
    // Lives until the inner call returns, so it outlasts the whole placement.
    PluginSource source(bytes, programFolder);
    return installPlugin(format, place, fileName, source, options, grant, seams);
}

std::string installPlugin(const PluginFormat& format, std::string_view place, std::string_view fileName,
                          PluginSource& source, const InstallOptions& options, const grant::Grant* grant,
                          const EngineSeams& seams) {
    // Held until the answer is ready, so checks and renames form one step towards other installs.
    // The seams' functions run under it and must not start an install themselves.
    std::lock_guard lock(engineMutex());
    return installLocked(format, place, fileName, source, options, grant, seams);
}

// Looks for the same product under another file name in the place, so that an older version is not
// put beside a newer one. A place that cannot be listed counts as holding none.
bool newerCopyElsewhere(const PluginFormat& format, std::string_view place, const PluginIdentity& identity,
                        std::string_view target) {
    auto listed = platform::listFolder(place);
    if (!listed) return false;
    std::size_t considered = 0;
    for (const auto& entry : *listed) {
        if (!entry.name.ends_with(format.extension)) continue;
        const std::string path = platform::joinPath(place, entry.name);
        // The copy at the target itself is left to judgeFormer, which has already compared its
        // version.
        if (platform::pathsEqual(path, target)) continue;
        // Counts entries with the right extension before their kind is checked, and stops at the
        // 4001st, so a crowded place cannot hold the lock without end.
        if (++considered > 4000) break;
        const auto wanted = format.isBundle() ? platform::EntryKind::folder : platform::EntryKind::file;
        if (entry.kind != wanted) continue;
        const std::string binary = binaryPath(path, format);
        if (platform::entryKind(binary) != platform::EntryKind::file) continue;
        const auto other = identityOfFile(binary);
        if (!other || other->productId != identity.productId || other->format != format.displayName) continue;
        if (other->version == identity.version) continue;
        const auto order = compareVersionTexts(other->version, identity.version);
        // Versions that cannot be compared count as newer, which makes the caller refuse. With
        // 2.0.0 incoming, a 2.1.0 elsewhere gives true, while a 1.9.0 lets the search go on.
        if (!order.comparable || order.order > 0) return true;
    }
    return false;
}

}  // namespace torva::nexory::plugins
