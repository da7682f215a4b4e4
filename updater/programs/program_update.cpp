/*
 * Holds the steps the program updates have in common: building the seams, wording a rejection,
 * opening a package and reading pending files. openPackage drives the rest: it takes its files
 * through the pending reader, checks them in a fixed order and returns either a final result or
 * the new program's bytes. Callers must look at the end result first, since the entry is filled in
 * only when there is none.
 */
#include "updater/programs/program_update.h"

#include <thread>

#include "common/signing/publisher_signature.h"

namespace torva::nexory::updates {

UpdateSeams runSeams(std::function<void(std::string_view, std::uint32_t)> log, RunWait wait) {
    UpdateSeams seams;
    seams.log = std::move(log);
    seams.wait = wait ? std::move(wait) : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    seams.publisherCheck = [](std::string_view path, platform::File* held) {
        // Any result other than signedByMaker comes back as false, so callers cannot tell the
        // reasons apart.
        return verifyPublisherSignature(path, held, true, pinnedSigners) == signedByMaker;
    };
    // The stand-in machine keeps no list of deletions for the next restart;
    // a copy that could not be deleted is cleared by the next update.
    seams.deleteAtRestart = [](std::string_view) { return false; };
    return seams;
}

UpdateResult updateRejected(const ProgramUpdateKind& kind, int code, std::string_view reason, std::uint32_t systemError,
                            const UpdateSeams& seams) {
    UpdateResult result;
    result.code = code;
    // Subject "agent" with reason "busy" gives "agent rejected busy".
    result.line = std::string(kind.subject) + " rejected " + std::string(reason);
    seams.logLine(result.line, systemError);
    return result;
}

OpenedPackage openPackage(const ProgramUpdateKind& kind, const PendingReader& pending, const UpdateSeams& seams,
                          const std::function<std::optional<UpdateResult>()>& checkInstalled,
                          const std::function<void()>& alsoTake) {
    const std::string subject(kind.subject);
    // The files are taken before any check, so a package that is rejected further down does not
    // wait in the folder for the next run.
    const PackageFile package = pending(subject + ".zip", packageLimit);
    const PackageFile signature = pending(subject + ".sig", signatureLimit);
    if (alsoTake) alsoTake();

    OpenedPackage opened;
    using State = PackageFile::State;
    // Both files must be absent for the quiet ending with code 0. One that is there but refused
    // leads to "incomplete".
    if (package.state == State::absent && signature.state == State::absent) {
        opened.end = UpdateResult{};
        return opened;
    }
    if (!package.isRead() || package.bytes.empty() || !signature.isRead()) {
        opened.end = updateRejected(kind, kind.incompleteCode, "incomplete", 0, seams);
        return opened;
    }
    // checkInstalled is called without a test and must be set, unlike alsoTake, which may be
    // empty.
    if (auto refused = checkInstalled()) {
        opened.end = std::move(refused);
        return opened;
    }
    // The signature covers the archive as a whole and is checked before the archive is parsed.
    // With an incompleteCode of 70, a bad signature gives 71 and a bad archive 72.
    if (!verifyArchiveSignature(package.bytes, trimSignatureText(signature.bytes), seams.signerKeyText)) {
        opened.end = updateRejected(kind, kind.incompleteCode + 1, "signature", 0, seams);
        return opened;
    }
    auto entry = storedSingleEntry(package.bytes, kind.programName);
    if (!entry) {
        opened.end = updateRejected(kind, kind.incompleteCode + 2, "archive", 0, seams);
        return opened;
    }
    // The bytes are copied so that the result does not depend on the package buffer, which ends
    // with this call.
    opened.entry.assign(entry->begin(), entry->end());
    return opened;
}

PendingReader folderReader(std::string pendingFolder) {
    return [folder = std::move(pendingFolder)](std::string_view name, std::uint64_t limit) {
        PackageFile taken;
        const std::string path = folder + "\\" + std::string(name);
        auto file = platform::openFile(path, platform::accessRead | platform::accessDelete, platform::shareRead,
                                       platform::Disposition::openExisting);
        if (!file) {
            // A file that exists but cannot be opened is refused, not absent, so a locked package
            // is reported and not mistaken for no update.
            if (platform::entryKind(path) != platform::EntryKind::missing) taken.state = PackageFile::State::refused;
            return taken;
        }
        // Refused is the starting point and a complete read alone changes it. A file that is too
        // large or of the wrong kind still reaches the delete below.
        taken.state = PackageFile::State::refused;
        auto info = file->info();
        if (info && info->kind == platform::EntryKind::file && info->size <= limit) {
            auto bytes = file->readAll(limit);
            if (bytes) {
                taken.bytes = std::move(*bytes);
                taken.state = PackageFile::State::read;
            }
        }
        (void)file->deleteHeld();
        return taken;
    };
}

}  // namespace torva::nexory::updates
