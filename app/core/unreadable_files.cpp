/*
 * Moves an entry that could not be read to a free name in the same folder and logs the outcome.
 * The existence test comes first, so an absent or empty path returns empty without a log line.
 */
#include "app/core/unreadable_files.h"

#include <juce_core/juce_core.h>

#include "app/core/program_log.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {

std::string keepUnreadableAside(const std::string& path, std::string_view area) {
    if (!entryPresent(path)) return {};
    const std::string folder = platform::parentPath(path);
    const std::string name(platform::lastPart(path));
    const std::string stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S").toStdString();
    // The stamp is taken once and only the suffix changes: first none, then "-1" up to "-99",
    // which keeps the loop finite.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string aside = name + ".unreadable-" + stamp;
        if (attempt > 0) aside += "-" + std::to_string(attempt);
        // A rename that never replaces lets the file system settle whether the name is free, so an
        // earlier kept file is not overwritten.
        const platform::WinCode moved = platform::renameNoReplace(path, platform::joinPath(folder, aside));
        if (moved == platform::winerr::success) {
            writeLogLine(std::string(area) + ": " + name + " could not be read, kept as " + aside);
            return aside;
        }
        // Only a taken name is worth another attempt; with another error a new suffix would not
        // help.
        if (moved != platform::winerr::alreadyExists && moved != platform::winerr::fileExists) break;
    }
    writeLogLine(std::string(area) + ": " + name + " could not be read nor kept aside");
    return {};
}

bool entryPresent(const std::string& path) {
    return !path.empty() && platform::entryKind(path) != platform::EntryKind::missing;
}

}  // namespace torva::nexory
