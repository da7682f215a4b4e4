#include "updater/base/service_log.h"

#include <cstdio>

#include "platform/files/files.h"
#include "updater/base/folder_protection.h"
#include "updater/base/install_folder.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

std::string stampedLine(const std::tm& localTime, std::string_view text, std::uint32_t number) {
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", localTime.tm_year + 1900,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    std::string line = stamp;
    for (const char c : text.substr(0, serviceLogTextLimit)) {
        const auto byte = static_cast<unsigned char>(c);
        line.push_back(byte >= 32 && byte <= 126 ? c : '?');
    }
    if (number != 0) line += " " + std::to_string(number);
    return line;
}

bool writeServiceLogLine(std::string_view updatesFolder, std::string_view text, std::uint32_t number) {
    const std::string log = joinPath(updatesFolder, "service.log");
    const std::string previous = log + ".1";
    const auto info = platform::fileInfo(log);
    if (info && info->size > serviceLogLimit) {
        platform::deleteFile(previous);
        if (platform::renameNoReplace(log, previous) != platform::winerr::success) platform::deleteFile(log);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return platform::appendToFile(log, stampedLine(local, text, number) + "\n") == platform::winerr::success;
}

void serviceLog(std::string_view text, std::uint32_t number) {
    const std::string updates = updatesFolderOfInstall();
    if (updates.empty() || !isAdminOnly(updates)) return;
    const auto kind = platform::entryKind(joinPath(updates, "service.log"));
    if (kind != platform::EntryKind::missing && kind != platform::EntryKind::file) return;
    writeServiceLogLine(updates, text, number);
}

void logCallback(std::string_view text, std::uint32_t number) { serviceLog(text, number); }

plugins::EngineSeams engineSeams() {
    plugins::EngineSeams seams;
    seams.log = logCallback;
    return seams;
}

}  // namespace torva::nexory::updates
