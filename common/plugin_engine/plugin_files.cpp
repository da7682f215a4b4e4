/*
 * Opens plug-in binaries and reads which product they claim to be and whether the maker signed
 * them. openPluginForRead hands out a handle already checked to be a disk file, and
 * identityAndSignature uses that one handle for both questions, so the two answers speak of the
 * same file. identityOfFile is the lighter way, with neither retries nor a signature check.
 */
#include "common/plugin_engine/plugin_files.h"

#include "common/signing/publisher_signature.h"
#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory::plugins {

platform::Result<platform::File> openPluginForRead(std::string_view path, const EngineSeams& seams) {
    constexpr int attempts = 4;
    for (int attempt = 1;; ++attempt) {
        // Sharing read alone keeps others from writing, renaming or deleting the file while the
        // handle is open, so it cannot change between two checks.
        auto opened = platform::openFile(path, platform::accessRead, platform::shareRead,
                                         platform::Disposition::openExisting);
        if (!opened) {
            // Four attempts mean at most three waits, 150 ms in all; any other error returns at
            // once.
            if (opened.error() != platform::winerr::sharingViolation || attempt == attempts) return opened;
            seams.pause(std::chrono::milliseconds(50));
            continue;
        }
        const auto info = opened->info();
        if (!info || info->kind != platform::EntryKind::file)
            return platform::Result<platform::File>::failure(platform::winerr::invalidHandle);
        return opened;
    }
}

std::optional<PluginIdentity> identityOfFile(std::string_view path) {
    // Sharing delete as well lets another program rename or remove the file during this read.
    auto opened = platform::openFile(path, platform::accessRead, platform::shareRead | platform::shareDelete,
                                     platform::Disposition::openExisting);
    if (!opened) return std::nullopt;
    const auto info = opened->info();
    if (!info || info->kind != platform::EntryKind::file) return std::nullopt;
    return parseIdentityRecord(readIdentitySectionFromFile(*opened));
}

std::optional<PluginIdentity> identityOfHandle(platform::File* file) {
    if (file == nullptr || !file->isOpen()) return std::nullopt;
    return parseIdentityRecord(readIdentitySectionFromFile(*file));
}

std::optional<IdentityAndSignature> identityAndSignature(std::string_view path, const EngineSeams& seams) {
    auto opened = openPluginForRead(path, seams);
    if (!opened) return std::nullopt;
    auto identity = identityOfHandle(&*opened);
    if (!identity) return std::nullopt;
    const bool makers = verifyPublisherSignature(path, &*opened, false, pinnedSigners) == signedByMaker;
    // A copy without the maker's signature still yields a result, so callers must look at the flag
    // and not just at whether a value came back.
    return IdentityAndSignature{std::move(*identity), makers};
}

}  // namespace torva::nexory::plugins
