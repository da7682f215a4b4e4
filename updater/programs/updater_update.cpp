/*
 * Replaces the updater's own program with a newer one from a pending package and lets the new
 * program finish with a repair run. The new file is written beside the installed one, compared
 * with the package bytes, checked for publisher and version, and self-tested before the installed
 * program is moved. It is tested again under its final name, and the old program's handle is kept
 * open until then so that it can be put back. Codes 70 to 82 tell at which stage an update ended.
 */
#include "updater/programs/updater_update.h"

#include "common/packages/program_version.h"
#include "common/packages/update_package.h"
#include "platform/files/program_mode.h"
#include "updater/base/held_file.h"
#include "updater/programs/held_program.h"
#include "updater/programs/program_copies.h"

namespace torva::nexory::updates {

namespace {

constexpr ProgramUpdateKind updaterKind{"updater", updaterProgramName, 70};

UpdateResult updaterRejected(int code, std::string_view reason, std::uint32_t systemError, const UpdateSeams& seams) {
    return updateRejected(updaterKind, code, reason, systemError, seams);
}

UpdateResult rejectedAfterRemoving(HeldFile& updateFile, int code, std::string_view reason, std::uint32_t systemError,
                                   const UpdateSeams& seams) {
    // The system error was passed by value before this removal, so a failing removal cannot
    // replace the one that is reported.
    updateFile.remove();
    return updaterRejected(code, reason, systemError, seams);
}

// Repeats a move 200 ms apart while it fails, at most 25 times.
bool moveWithRetries(const std::string& from, const std::string& to, const UpdateSeams& seams) {
    for (int attempt = 1; attempt <= openAttempts; ++attempt) {
        if (platform::moveReplacing(from, to) == platform::winerr::success) return true;
        // Pauses fall between attempts, 24 at most, so a lasting failure takes 4.8 seconds.
        if (attempt < openAttempts) seams.pause(attemptPause);
    }
    return false;
}

}  // namespace

UpdateResult applyUpdaterUpdate(const PendingReader& pending, std::string_view installFolder, const UpdateSeams& seams,
                                const SelfUpdateTimeouts& timeouts) {
    const std::string program = installPath(installFolder, updaterProgramName);
    std::vector<std::uint8_t> installedImage;
    const OpenedPackage opened = openPackage(updaterKind, pending, seams, [&]() -> std::optional<UpdateResult> {
        // The installed image is read whole because its version is compared further down. If it
        // cannot be read, the update ends with 75 before the signature is looked at.
        auto image = readWholeFile(program, packageLimit);
        if (!image) return updaterRejected(75, "installation", 0, seams);
        installedImage = std::move(*image);
        return std::nullopt;
    });
    if (opened.end) return *opened.end;
    const std::vector<std::uint8_t>& entryBytes = opened.entry;

    // Clears what an earlier interrupted update left, so the update file and the set-aside copy
    // find their names free where possible.
    restoreUpdater(installFolder, seams);

    const std::string updatePath = installPath(installFolder, updateFileName(updaterProgramName));
    HeldFile updateFile;
    if (!updateFile.create(updatePath, entryBytes))
        return rejectedAfterRemoving(updateFile, 80, "write", lastHeldFileError(), seams);
    // The permission is set through the handle, so this has to come before the close.
    if (const auto error = platform::allowProgramStart(updateFile.file()); error != platform::winerr::success)
        return rejectedAfterRemoving(updateFile, 80, "write", error, seams);
    updateFile.file().close();
    if (!updateFile.open(updatePath)) {
        (void)platform::deleteFile(updatePath);
        return updaterRejected(80, "write", 0, seams);
    }
    // What lies under the update file's name must be exactly what was written.
    const auto readBack = readWholeFile(updatePath, packageLimit);
    if (!readBack || *readBack != entryBytes) return rejectedAfterRemoving(updateFile, 80, "write", 0, seams);

    // A missing check counts as a failed one.
    if (!seams.publisherCheck || !seams.publisherCheck(updatePath, &updateFile.file()))
        return rejectedAfterRemoving(updateFile, 73, "publisher", 0, seams);

    const auto newVersion = versionFromImage(entryBytes);
    // An installed program without a readable version falls back to the default version and can
    // still be replaced. The new program gets no such fallback and is rejected with 74.
    const ProgramVersion installedVersion = versionFromImage(installedImage).value_or(ProgramVersion{});
    if (!newVersion || !isNewer(*newVersion, installedVersion))
        return rejectedAfterRemoving(updateFile, 74, "version", 0, seams);
    const std::string version = versionText(*newVersion);

    // The host starts no program that a handle holds open for writing (and the
    // layer's handles are read-write where the host allows it), so the update
    // file is let go for its self-test and checked again once held anew.
    updateFile.file().close();
    // An empty reason means the self-test passed; otherwise the text becomes the end of the
    // rejection line.
    const std::string firstReason = selfTestProgram(updatePath, version, timeouts.selfTest);
    // The file is held again before the outcome is looked at, so that a failed self-test can
    // remove it through the handle.
    const bool heldAgain = updateFile.open(updatePath);
    if (!firstReason.empty()) {
        if (!heldAgain) (void)platform::deleteFile(updatePath);
        return rejectedAfterRemoving(updateFile, 76, "selftest-" + firstReason, 0, seams);
    }
    if (!heldAgain) {
        (void)platform::deleteFile(updatePath);
        return updaterRejected(80, "write", 0, seams);
    }
    // Nothing held the file during the self-test, so its content is compared once more. A failed
    // read also counts as different.
    if (readWholeFile(updatePath, packageLimit) != entryBytes) return rejectedAfterRemoving(updateFile, 80, "write", 0, seams);

    HeldProgram held = openProgramHeld(program, seams);
    if (held.attempts > 1)
        seams.logLine("updater waited " + std::to_string(held.attempts), held.file.isOpen() ? 0 : held.error);
    if (!held.file.isOpen()) return rejectedAfterRemoving(updateFile, 77, "busy", held.error, seams);
    platform::WinCode asideError = platform::winerr::success;
    // From here until the rename below succeeds, no program stands under the updater's name. An
    // interruption in between is what restoreUpdater mends from the copy.
    const std::string aside = putProgramAside(installFolder, updaterProgramName, held.file, asideError, seams);
    if (aside.empty()) return rejectedAfterRemoving(updateFile, 77, "busy", asideError, seams);

    if (!updateFile.renameTo(program, false)) {
        // The error is fetched at once, before the renaming back and the removal can change it.
        const platform::WinCode error = lastHeldFileError();
        // The old program returns through its own handle. Code 78 means it is back in place, 79
        // that it remains under its set-aside name.
        const bool restored = held.file.renameTo(program, false) == platform::winerr::success;
        return rejectedAfterRemoving(updateFile, restored ? 78 : 79, restored ? "replace" : "replace-unrestored", error,
                                     seams);
    }
    // The new program must be let go before it can be started for the second self-test.
    updateFile.file().close();

    if (const std::string reason = selfTestProgram(program, version, timeouts.selfTest); !reason.empty()) {
        bool restored = false;
        // The failed program goes back to the update name first, because the old one is renamed
        // without replacing and needs its name free. If this move fails, the new program stays
        // where it is and the result is 82.
        if (moveWithRetries(program, updatePath, seams)) {
            if (held.file.renameTo(program, false) == platform::winerr::success) {
                restored = true;
                (void)platform::deleteFile(updatePath);
            } else {
                // The old program cannot come back: keep the new one in place rather than none.
                (void)moveWithRetries(updatePath, program, seams);
            }
        }
        held.file.close();
        return updaterRejected(restored ? 81 : 82,
                               (restored ? "selftest-final-" : "selftest-final-unrestored-") + reason, 0, seams);
    }

    // The old program is deleted after the final self-test and not earlier, since it was the way
    // back. The delete by path is a second try when the one through the handle fails.
    if (held.file.deleteHeld() != platform::winerr::success) (void)platform::deleteFile(aside);
    held.file.close();
    UpdateResult result;
    result.line = "updater installed " + version;
    seams.logLine(result.line, 0);
    // The repair is done by the program just installed, not by the code running here. If it cannot
    // be run, the update still counts as installed with code 0 and the extra line says so.
    if (const auto repair = runChild(program, {"--repair"}, timeouts.repair))
        result.extraLines = appendChildRepairLines(repair->output);
    else
        result.extraLines = {"repair not-run"};
    return result;
}

}  // namespace torva::nexory::updates
