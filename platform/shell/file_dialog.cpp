/*
 * Translates between Windows paths and the host folders a dialog browses. Drives and the starting
 * folder go out through toHostPath, and a picked location comes back through dialogAnswer.
 * dialogLists takes that same way back, because attributes are read by Windows path.
 */
#include "platform/shell/file_dialog.h"

#include "platform/base/machine_standin.h"
#include "platform/files/files.h"

namespace platform {

std::vector<DialogPlace> dialogDrives() {
    std::vector<DialogPlace> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!driveExists(letter)) continue;
        const std::string root = std::string(1, letter) + ":\\";
        if (const auto host = toHostPath(root)) drives.push_back({std::string(1, letter) + ":", host->string()});
    }
    return drives;
}

std::string dialogLocation(std::string_view windowsPath) {
    const auto host = toHostPath(windowsPath);
    return host ? host->string() : std::string();
}

std::optional<std::string> dialogAnswer(std::string_view location) {
    if (location.empty()) return std::nullopt;
    const std::filesystem::path path(location);
    if (!path.is_absolute()) return std::nullopt;
    // Dot segments are folded before the mapping, so a location such as /m/c/../x is judged as
    // /m/x and not by its first folders.
    return fromHostPath(path.lexically_normal());
}

bool dialogLists(std::string_view location) {
    const auto path = dialogAnswer(location);
    if (!path) return false;
    // An entry whose attributes cannot be read is still listed, as Windows lists it.
    const auto info = fileInfo(*path);
    return !info || !info->hidden;
}

}  // namespace platform
