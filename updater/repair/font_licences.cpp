#include "updater/repair/internal/font_licences.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "platform/files/files.h"
#include "updater/programs/held_program.h"
#include "updater/repair/internal/old_uninstallers.h"

namespace torva::nexory::updates {

namespace {

constexpr std::size_t readPiece = 1048576;

bool exists(std::string_view path) { return platform::entryKind(path) != platform::EntryKind::missing; }

}  // namespace

bool sameContent(std::string_view path, const unsigned char* bytes, std::size_t length) {
    auto file = platform::openFile(path, platform::accessRead, platform::shareAll, platform::Disposition::openExisting);
    if (!file) return false;
    const auto info = file->info();
    if (!info || info->size != length) return false;
    std::vector<std::uint8_t> piece(std::min(length, readPiece));
    std::size_t done = 0;
    while (done < length) {
        const std::size_t want = std::min(length - done, readPiece);
        const auto got = file->read(std::span(piece.data(), want));
        if (!got || *got == 0) return false;
        if (std::memcmp(piece.data(), bytes + done, *got) != 0) return false;
        done += *got;
    }
    return true;
}

std::string replaceTextFile(std::string_view folder, const FontLicence& entry) {
    const std::string target = std::string(folder) + "\\" + entry.fileName;
    const std::string temporary = target + ".new";
    if (isRegularFile(temporary)) {
        platform::setReadOnly(temporary, false);
        platform::deleteFile(temporary);  // still there: refused below
    }
    if (exists(target)) {
        if (!isRegularFile(target)) return "refused";
        if (sameContent(target, entry.text, entry.length)) return "unchanged";
    }
    if (exists(temporary)) return "refused";
    if (writeExclusive(temporary, std::span(entry.text, entry.length)) != 0) return "failed";
    if (isRegularFile(target)) platform::setReadOnly(target, false);
    if (platform::moveReplacing(temporary, target) == 0) return "written";
    platform::deleteFile(temporary);
    return "failed";
}

std::string repairFontLicences(std::string_view installFolder) {
    int written = 0;
    std::string first;
    for (const FontLicence& entry : fontLicenceFiles) {
        std::string result;
        try {
            result = replaceTextFile(installFolder, entry);
        } catch (const std::exception&) {
            result = "failed";
        }
        if (result == "written")
            ++written;
        else if (result != "unchanged" && first.empty())
            first = result;
    }
    if (!first.empty()) return first;
    return written > 0 ? "written-" + std::to_string(written) : "unchanged";
}

std::string removeFontLicences(std::string_view installFolder) {
    bool failed = false;
    for (const FontLicence& entry : fontLicenceFiles) {
        const std::string target = std::string(installFolder) + "\\" + entry.fileName;
        for (const std::string& path : {target, target + ".new"}) {
            if (!isRegularFile(path)) continue;
            platform::setReadOnly(path, false);
            if (platform::deleteFile(path) != 0) failed = true;
        }
    }
    return failed ? "failed" : "removed";
}

}  // namespace torva::nexory::updates
