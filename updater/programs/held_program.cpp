/*
 * Opens, creates and writes program files for the updates, and joins their paths. The openers
 * differ in what they share and in who owns the file afterwards: openProgramHeld and createHeld
 * hand an open handle to the caller, while writeExclusive closes its file and leaves it to be used
 * by path.
 */
#include "updater/programs/held_program.h"

#include <algorithm>

#include "platform/files/program_mode.h"

namespace torva::nexory::updates {
namespace {

constexpr std::size_t chunk = 1048576;

platform::WinCode writeChunks(platform::File& file, std::span<const std::uint8_t> bytes) {
    // 2,500,000 bytes go out as 1048576, 1048576 and 402848. Empty input writes nothing but is
    // still flushed.
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const auto error = file.write(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
        if (error != platform::winerr::success) return error;
    }
    return file.flush();
}

}  // namespace

std::string installPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A folder with or without its final backslash gives the same path, and an empty folder gives
    // the bare name.
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += name;
    return path;
}

HeldProgram openProgramHeld(const std::string& path, const UpdateSeams& seams) {
    HeldProgram held;
    while (held.attempts < openAttempts) {
        ++held.attempts;
        auto file = platform::openFile(path, platform::accessRead | platform::accessDelete,
                                       platform::shareRead | platform::shareDelete, platform::Disposition::openExisting);
        if (file) {
            held.file = std::move(*file);
            held.error = platform::winerr::success;
            return held;
        }
        held.error = file.error();
        // Other errors, such as a missing file, end the loop at once because waiting would not
        // cure them.
        if (held.error != platform::winerr::sharingViolation && held.error != platform::winerr::lockViolation) break;
        // No pause follows the last attempt, so 25 attempts wait 24 times, 4.8 seconds in all.
        if (held.attempts < openAttempts) seams.pause(attemptPause);
    }
    return held;
}

platform::WinCode createHeld(const std::string& path, std::span<const std::uint8_t> bytes, platform::File& out) {
    auto file = platform::openFile(path, platform::accessRead | platform::accessWrite | platform::accessDelete,
                                   platform::shareRead, platform::Disposition::createAlways);
    if (!file) return file.error();
    // The handle goes to the caller before the first write, so a failed write still leaves the
    // caller able to remove the file through it.
    out = std::move(*file);
    const auto error = writeChunks(out, bytes);
    return error != platform::winerr::success ? error : platform::allowProgramStart(out);
}

platform::WinCode writeExclusive(const std::string& path, std::span<const std::uint8_t> bytes) {
    platform::WinCode error = platform::winerr::success;
    {
        auto file = platform::openFile(path, platform::accessWrite | platform::accessDelete, platform::shareNone,
                                       platform::Disposition::createAlways);
        if (!file) {
            (void)platform::deleteFile(path);
            return file.error();
        }
        error = writeChunks(*file, bytes);
        if (error == platform::winerr::success) error = platform::allowProgramStart(*file);
    }
    // The inner scope has closed the handle by now. It shared nothing, so a delete by path would
    // be refused while it was open.
    if (error != platform::winerr::success) (void)platform::deleteFile(path);
    return error;
}

}  // namespace torva::nexory::updates
