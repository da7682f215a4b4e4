#include "updater/programs/app_update.h"

#include "common/packages/program_version.h"
#include "updater/programs/held_program.h"
#include "updater/programs/program_copies.h"

namespace torva::nexory::updates {

UpdateResult updateRejected(int code, std::string_view reason, std::uint32_t systemError, const UpdateSeams& seams) {
    UpdateResult result;
    result.code = code;
    result.line = "update rejected " + std::string(reason);
    seams.logLine(result.line, systemError);
    return result;
}

UpdateResult applyAppUpdate(const PendingReader& pending, std::string_view installFolder, const UpdateSeams& seams) {
    const PackageFile package = pending("update.zip", packageLimit);
    const PackageFile signature = pending("update.sig", signatureLimit);
    const PackageFile announced = pending("update.version", announcedVersionLimit);

    using State = PackageFile::State;
    if (package.state == State::absent && signature.state == State::absent) return {};
    if (!package.isRead() || package.bytes.empty() || !signature.isRead())
        return updateRejected(20, "incomplete", 0, seams);

    const std::string program = installPath(installFolder, applicationProgramName);
    const auto installed = readFileVersion(program);
    if (!installed) return updateRejected(11, "installation", 0, seams);

    if (!verifyArchiveSignature(package.bytes, trimSignatureText(signature.bytes), seams.signerKeyText))
        return updateRejected(21, "signature", 0, seams);
    const auto entry = storedSingleEntry(package.bytes, applicationProgramName);
    if (!entry) return updateRejected(22, "archive", 0, seams);
    if (!announced.isRead()) return updateRejected(25, "announced-version-missing", 0, seams);
    const auto announcedVersion = parseAnnouncedVersion(announced.bytes);
    const auto newVersion = versionFromImage(*entry);
    if (!announcedVersion || !newVersion || !(*announcedVersion == *newVersion))
        return updateRejected(25, "announced-version", 0, seams);

    const std::string updateFile = installPath(installFolder, updateFileName(applicationProgramName));
    if (const auto error = writeExclusive(updateFile, *entry); error != platform::winerr::success)
        return updateRejected(30, "write", error, seams);
    if (!seams.publisherCheck || !seams.publisherCheck(updateFile, nullptr)) {
        (void)platform::deleteFile(updateFile);
        return updateRejected(23, "publisher", 0, seams);
    }
    if (!isNewer(*newVersion, *installed)) {
        (void)platform::deleteFile(updateFile);
        return updateRejected(24, "version", 0, seams);
    }

    removeOtherPrevious(installFolder, applicationProgramName, {});
    HeldProgram held = openProgramHeld(program, seams);
    if (held.attempts > 1)
        seams.logLine("update waited " + std::to_string(held.attempts), held.file.isOpen() ? 0 : held.error);
    if (!held.file.isOpen()) {
        (void)platform::deleteFile(updateFile);
        return updateRejected(31, "busy", held.error, seams);
    }
    platform::WinCode asideError = platform::winerr::success;
    const std::string aside = putProgramAside(installFolder, applicationProgramName, held.file, asideError, seams);
    if (aside.empty()) {
        held.file.close();
        (void)platform::deleteFile(updateFile);
        return updateRejected(31, "busy", asideError, seams);
    }

    if (const auto moveError = platform::renameNoReplace(updateFile, program); moveError != platform::winerr::success) {
        const bool restored = held.file.renameTo(program, true) == platform::winerr::success;
        held.file.close();
        (void)platform::deleteFile(updateFile);
        return restored ? updateRejected(32, "replace", moveError, seams)
                        : updateRejected(33, "replace-unrestored", moveError, seams);
    }
    held.file.close();
    if (platform::deleteFile(aside) != platform::winerr::success && seams.deleteAtRestart)
        (void)seams.deleteAtRestart(aside);

    UpdateResult result;
    result.line = "update installed " + versionText(*newVersion);
    seams.logLine(result.line, 0);
    return result;
}

}  // namespace torva::nexory::updates
