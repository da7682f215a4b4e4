#include "updater/repair/internal/uninstall_entry.h"

#include <cctype>

#include "common/names/names.h"
#include "common/packages/program_version.h"
#include "updater/repair/internal/old_uninstallers.h"
#include "updater/repair/internal/installation_data.h"

namespace torva::nexory::updates {

namespace reg = platform::reg;

namespace {

// Buffer sizes of the reads, in bytes (terminator included).
constexpr std::uint32_t versionBuffer = 126;
constexpr std::uint32_t publisherBuffer = 254;
constexpr std::uint32_t linkBuffer = 4094;
constexpr std::uint32_t uninstallStringBuffer = 2046;

std::optional<std::string> readSz(const reg::Key& key, std::string_view name, std::uint32_t buffer, platform::WinCode& error) {
    auto text = reg::getString(key, name, buffer);
    error = text ? 0 : text.error();
    if (!text) return std::nullopt;
    return *text;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string versionLine(const reg::Key& key, std::string_view installFolder) {
    const auto version = readFileVersion(std::string(installFolder) + "\\" + names::applicationProgram);
    if (!version) return "repair programs-version unreadable";
    const std::string wanted = versionText(*version);
    platform::WinCode error = 0;
    if (readSz(key, "DisplayVersion", versionBuffer, error) == wanted) return "repair programs-version unchanged";
    return reg::setString(key, "DisplayVersion", wanted) == 0 ? "repair programs-version changed"
                                                              : "repair programs-version failed";
}

std::string publisherLine(const reg::Key& key) {
    platform::WinCode error = 0;
    if (readSz(key, "Publisher", publisherBuffer, error) == publisherName) return "repair programs-publisher unchanged";
    const platform::WinCode rc = reg::setString(key, "Publisher", publisherName);
    if (rc == 0) return "repair programs-publisher changed";
    return "repair programs-publisher failed error-" + std::to_string(rc);
}

std::string linksLine(const reg::Key& key) {
    std::string notes;
    int removed = 0;
    for (const char* name : {"URLInfoAbout", "HelpLink", "URLUpdateInfo"}) {
        platform::WinCode error = 0;
        const auto text = readSz(key, name, linkBuffer, error);
        if (!text) {
            if (error != platform::winerr::fileNotFound) notes += " unreadable-" + std::to_string(error);
            continue;
        }
        if (reg::utf16Length(*text) <= 19 || lowered(*text).find(developmentHostName) == std::string::npos) continue;
        const platform::WinCode rc = reg::deleteValue(key, name);
        if (rc == 0)
            ++removed;
        else
            notes += " error-" + std::to_string(rc);
    }
    if (!notes.empty()) return "repair programs-links failed" + notes;
    if (removed > 0) return "repair programs-links removed " + std::to_string(removed);
    return "repair programs-links unchanged";
}

}  // namespace

std::optional<std::string> uninstallerPath(const reg::Key& key) {
    platform::WinCode error = 0;
    const auto text = readSz(key, "UninstallString", uninstallStringBuffer, error);
    if (!text) return std::nullopt;
    if (!text->empty() && (*text)[0] == '"') {
        const auto close = text->find('"', 1);
        if (close == std::string::npos) return std::string();
        return text->substr(1, close - 1);
    }
    return text->substr(0, text->find(' '));
}

std::vector<std::string> repairUninstallEntry(std::string_view uninstallKeyPath, std::string_view installFolder) {
    auto key = reg::openKey(reg::Root::localMachine, uninstallKeyPath,
                            reg::keyQueryValue | reg::keySetValue | reg::wow64Key64);
    if (!key) {
        if (key.error() == platform::winerr::fileNotFound) return {"repair programs absent"};
        return {"repair programs failed"};
    }
    std::vector<std::string> lines;
    lines.push_back(versionLine(*key, installFolder));
    lines.push_back(publisherLine(*key));
    lines.push_back(linksLine(*key));
    const auto path = uninstallerPath(*key);
    if (!path)
        lines.emplace_back("repair uninstaller unknown");
    else if (!path->empty() && isRegularFile(*path))
        lines.emplace_back("repair uninstaller unchanged");
    else
        lines.emplace_back("repair uninstaller missing");
    return lines;
}

}  // namespace torva::nexory::updates
