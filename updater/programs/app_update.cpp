/*
 * Replaces the installed application program with the one in a pending package, or returns a coded
 * rejection. The package goes through the shared opening, then its program is written beside the
 * installed one and checked for publisher and version while the installed program is still
 * untouched. After that the installed program is renamed aside through a held handle and the new
 * file is renamed into its place. The handle stays open until that second rename is settled,
 * because it is the way back to the old name.
 */
#include "updater/programs/app_update.h"

#include "common/packages/program_version.h"
#include "updater/programs/held_program.h"
#include "updater/programs/program_copies.h"

namespace torva::nexory::updates {

namespace {

// The shared opening counts up from 20 here: incomplete is 20, signature 21 and archive 22.
constexpr ProgramUpdateKind appKind{"update", applicationProgramName, 20};

UpdateResult rejected(int code, std::string_view reason, std::uint32_t systemError, const UpdateSeams& seams) {
    return updateRejected(appKind, code, reason, systemError, seams);
}

}  // namespace

UpdateResult applyAppUpdate(const PendingReader& pending, std::string_view installFolder, const UpdateSeams& seams) {
    PackageFile announced;
    const std::string program = installPath(installFolder, applicationProgramName);
    std::optional<ProgramVersion> installed;
    const OpenedPackage opened = openPackage(
        appKind, pending, seams,
        [&]() -> std::optional<UpdateResult> {
            installed = readFileVersion(program);
            if (!installed) return rejected(11, "installation", 0, seams);
            return std::nullopt;
        },
        [&] { announced = pending("update.version", announcedVersionLimit); });
    if (opened.end) return *opened.end;
    const auto& entry = opened.entry;
    // The announcement was taken together with the package but is judged after the opening's
    // checks, so a bad signature is reported before a missing announcement.
    if (!announced.isRead()) return rejected(25, "announced-version-missing", 0, seams);
    const auto announcedVersion = parseAnnouncedVersion(announced.bytes);
    const auto newVersion = versionFromImage(entry);
    // An announced 1.2.0 with an image of 1.3.0 ends here with 25, and so does either version that
    // cannot be read.
    if (!announcedVersion || !newVersion || !(*announcedVersion == *newVersion))
        return rejected(25, "announced-version", 0, seams);

    const std::string updateFile = installPath(installFolder, updateFileName(applicationProgramName));
    if (const auto error = writeExclusive(updateFile, entry); error != platform::winerr::success)
        return rejected(30, "write", error, seams);
    if (!seams.publisherCheck || !seams.publisherCheck(updateFile, nullptr)) {
        (void)platform::deleteFile(updateFile);
        return rejected(23, "publisher", 0, seams);
    }
    if (!isNewer(*newVersion, *installed)) {
        (void)platform::deleteFile(updateFile);
        return rejected(24, "version", 0, seams);
    }

    // An empty keep spares no copy. Clearing old copies first frees the plain ".previous" name
    // that putProgramAside tries before the numbered ones.
    removeOtherPrevious(installFolder, applicationProgramName, {});
    HeldProgram held = openProgramHeld(program, seams);
    if (held.attempts > 1)
        seams.logLine("update waited " + std::to_string(held.attempts), held.file.isOpen() ? 0 : held.error);
    if (!held.file.isOpen()) {
        (void)platform::deleteFile(updateFile);
        return rejected(31, "busy", held.error, seams);
    }
    platform::WinCode asideError = platform::winerr::success;
    const std::string aside = putProgramAside(installFolder, applicationProgramName, held.file, asideError, seams);
    if (aside.empty()) {
        held.file.close();
        (void)platform::deleteFile(updateFile);
        return rejected(31, "busy", asideError, seams);
    }

    // The rename does not replace, so anything that took the program's name since the set-aside
    // makes it fail instead of being overwritten.
    if (const auto moveError = platform::renameNoReplace(updateFile, program); moveError != platform::winerr::success) {
        // The handle still refers to the old program under its set-aside name, so it can be
        // renamed back directly. Code 32 means the old program is back, 33 that it is not.
        const bool restored = held.file.renameTo(program, true) == platform::winerr::success;
        held.file.close();
        (void)platform::deleteFile(updateFile);
        return restored ? rejected(32, "replace", moveError, seams)
                        : rejected(33, "replace-unrestored", moveError, seams);
    }
    held.file.close();
    // A running application keeps its old image from being deleted, so a failed delete is expected
    // here and does not change the result.
    if (platform::deleteFile(aside) != platform::winerr::success && seams.deleteAtRestart)
        (void)seams.deleteAtRestart(aside);

    UpdateResult result;
    result.line = "update installed " + versionText(*newVersion);
    seams.logLine(result.line, 0);
    return result;
}

}  // namespace torva::nexory::updates
