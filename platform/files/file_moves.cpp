// Moves, renames and copies. Every source is opened with delete access (and
// every replaced target too), so that the share modes of other opens hold.
// Each drive letter is its own volume: between letters a move copies,
// flushes and removes the source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/host_walk.h"
#include "platform/base/win_path.h"

namespace platform {
namespace {

constexpr std::size_t chunkBytes = 1u << 20;

std::string temporaryName(const std::string& base) {
    static std::atomic<unsigned> counter{0};
    return base + ".nexory-copy-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Makes a folder's new entry durable. The walk holds folders for lookups
// only, so the folder is opened again to be flushed; one the caller may not
// read is left to the host.
void syncFolder(int folder) {
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return;
    ::fsync(readable);
    ::close(readable);
}

// Copies the open source into `target` through a temporary name beside it
// (flushed, with the source's permissions and last write time), then puts
// it in place. The target's own checks are done by the caller.
WinCode copyInto(File& source, detail::Located& target, bool replace) {
    const std::string temp = temporaryName(target.name);
    auto out = detail::openEntry(target.parent.get(), temp, joinPath(parentPath(target.winPath), temp),
                                 accessWrite | accessDelete, shareNone, Disposition::createNew, false);
    if (!out) return out.error();
    WinCode code = winerr::success;
    std::vector<std::uint8_t> chunk(chunkBytes);
    for (std::uint64_t offset = 0;;) {
        auto n = source.readAt(offset, chunk);
        if (!n) {
            code = n.error();
            break;
        }
        if (*n == 0) break;
        code = out->write(std::span<const std::uint8_t>(chunk.data(), *n));
        if (code != winerr::success) break;
        offset += *n;
    }
    struct ::stat st {};
    if (code == winerr::success && ::fstat(source.hostDescriptor(), &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out->hostDescriptor(), times);
        ::fchmod(out->hostDescriptor(), st.st_mode & 07777);
    }
    if (code == winerr::success) code = out->flush();
    if (code == winerr::success) {
        const unsigned flags = replace ? 0u : RENAME_NOREPLACE;
        if (::renameat2(target.parent.get(), temp.c_str(), target.parent.get(), target.name.c_str(), flags) != 0)
            code = errno == EEXIST ? winerr::fileExists : lastWinCode();
    }
    if (code != winerr::success) {
        ::unlinkat(target.parent.get(), temp.c_str(), 0);
        return code;
    }
    syncFolder(target.parent.get());
    return winerr::success;
}

// Checks a target that a move or copy will replace, and holds it with delete
// access until the replacing is done. `existsCode` is the answer when
// replacing is not allowed.
WinCode holdTarget(detail::Located& target, bool replace, WinCode existsCode, File& hold) {
    const auto st = detail::statEntry(target.parent.get(), target.name);
    if (!st) return winerr::success;
    if (!replace) return existsCode;
    if (S_ISDIR(st->st_mode)) return winerr::accessDenied;
    if (!S_ISREG(st->st_mode)) return winerr::success;  // a link is replaced itself
    if (detail::isReadOnlyMode(st->st_mode)) return winerr::accessDenied;
    if (detail::runsAsProgram(target.parent.get(), target.name)) return winerr::accessDenied;
    auto opened = detail::openEntry(target.parent.get(), target.name, target.winPath, accessDelete, shareAll,
                                    Disposition::openExisting, false);
    if (!opened) return opened.error();
    hold = std::move(*opened);
    return winerr::success;
}

// Moves a link itself (never its target), on its own volume.
WinCode moveLink(detail::Located& from, detail::Located& to, bool replace) {
    if (from.drive != to.drive) return winerr::notSameDevice;
    File hold;
    if (const WinCode code = holdTarget(to, replace, winerr::alreadyExists, hold); code != winerr::success) return code;
    if (::renameat2(from.parent.get(), from.name.c_str(), to.parent.get(), to.name.c_str(),
                    replace ? 0u : RENAME_NOREPLACE) != 0)
        return errno == EEXIST ? winerr::alreadyExists : lastWinCode();
    return winerr::success;
}

WinCode crossVolumeMove(detail::Located& from, std::string_view to, bool replace) {
    auto source = detail::openEntry(from.parent.get(), from.name, from.winPath, accessRead | accessDelete,
                                    shareRead | shareDelete, Disposition::openExisting, false);
    if (!source) return source.error();
    auto target = detail::locate(to);
    if (!target) return target.error();
    if (target->driveRoot) return winerr::accessDenied;
    File hold;
    if (const WinCode code = holdTarget(*target, replace, winerr::alreadyExists, hold); code != winerr::success)
        return code;
    if (const WinCode code = copyInto(*source, *target, replace); code != winerr::success)
        return code == winerr::fileExists ? winerr::alreadyExists : code;
    // A moved file may be read-only: the read-only attribute never stops a move.
    if (const WinCode code = detail::removeHeldEntry(source->hostDescriptor(), false); code != winerr::success) {
        // The source stays; so must no second copy.
        ::unlinkat(target->parent.get(), target->name.c_str(), 0);
        return code;
    }
    return winerr::success;
}

WinCode move(std::string_view from, std::string_view to, bool replace) {
    auto source = detail::locate(from);
    if (!source) return source.error();
    if (source->driveRoot) return winerr::accessDenied;
    const auto st = detail::statEntry(source->parent.get(), source->name);
    if (!st) return winerr::fileNotFound;
    if (S_ISLNK(st->st_mode)) {
        auto target = detail::locate(to);
        if (!target) return target.error();
        return moveLink(*source, *target, replace);
    }
    const bool folder = S_ISDIR(st->st_mode);
    const auto targetPath = parseWinPath(to);
    if (!targetPath.path) return winerr::invalidName;
    if (targetPath.path->drive != source->drive) {
        if (folder) return winerr::notSameDevice;  // as Windows: folders do not move between volumes
        return crossVolumeMove(*source, to, replace);
    }
    auto held = detail::openEntry(source->parent.get(), source->name, source->winPath, accessDelete, shareAll,
                                  Disposition::openExisting, folder);
    if (!held) return held.error();
    const WinCode code = held->renameTo(to, replace);
    // One host with several file systems under the drive folders: copy after all.
    if (code == winerr::notSameDevice && !folder) {
        held->close();
        return crossVolumeMove(*source, to, replace);
    }
    return code;
}

}  // namespace

WinCode moveReplacing(std::string_view from, std::string_view to) { return move(from, to, true); }

WinCode renameNoReplace(std::string_view from, std::string_view to) { return move(from, to, false); }

WinCode copyFile(std::string_view from, std::string_view to, bool replace) {
    auto source = openFile(from, accessRead, shareRead | shareDelete, Disposition::openExisting);
    if (!source) return source.error();
    auto target = detail::locate(to);
    if (!target) return target.error();
    if (target->driveRoot) return winerr::accessDenied;
    File hold;
    if (const WinCode code = holdTarget(*target, replace, winerr::fileExists, hold); code != winerr::success)
        return code;
    return copyInto(*source, *target, replace);
}

}  // namespace platform
