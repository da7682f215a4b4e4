#include "updater/run/outcome.h"

#include "platform/files/files.h"
#include "updater/base/folder_protection.h"
#include "updater/base/install_folder.h"
#include "updater/base/service_log.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

void Outcome::publish() const {
    try {
        writeLastResult(updatesFolderOfInstall());
    } catch (...) {
    }
    try {
        appendRunLog();
    } catch (...) {
    }
}

void Outcome::writeLastResult(const std::string& updatesFolder) const {
    if (updatesFolder.empty() || !isAdminOnly(updatesFolder)) return;
    const std::string writing = joinPath(updatesFolder, "last-result.writing");
    const std::string result = joinPath(updatesFolder, "last-result.txt");
    std::string text;
    for (const auto& line : lines) text += line + "\n";

    // Written anew even when it says what the last run's said: the
    // application tells that a run answered it by the file's change.
    bool published = false;
    auto file = platform::openFile(writing, platform::accessWrite | platform::accessDelete,
                                   platform::shareRead | platform::shareWrite, platform::Disposition::createAlways);
    if (file) {
        // Not flushed to the disk: the answer is read right after the run,
        // and a flush would cost every run more than all its other steps.
        const bool written = file->write(text) == platform::winerr::success;
        if (written) published = file->renameTo(result, true) == platform::winerr::success;
        if (!published) file->deleteHeld();
    }
    // An old answer must not pass for this run's.
    if (!published) platform::deleteFile(result);
}

void Outcome::appendRunLog() const {
    if (code == 0 && lines.size() == 1 && lines.front() == "nothing-pending") return;
    for (const auto& line : lines) serviceLog("run " + line, 0);
    serviceLog("run exit " + std::to_string(static_cast<std::uint32_t>(code)), 0);
}

}  // namespace torva::nexory::updates
