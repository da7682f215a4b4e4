// Texts of the registry: UTF-8 outside, UTF-16LE inside, and the expansion
// of environment strings.
#include <cstdlib>
#include <optional>

#include "platform/base/machine.h"
#include "platform/base/utf16.h"
#include "platform/registry/registry.h"
#include "platform/registry/internal/registry_hive.h"

namespace platform::reg {

namespace {

std::optional<std::string> machineVariable(std::string_view name) {
    using detail::sameName;
    if (sameName(name, "SystemDrive")) return std::string("C:");
    if (sameName(name, "SystemRoot") || sameName(name, "windir")) return windowsFolder();
    if (sameName(name, "ProgramFiles") || sameName(name, "ProgramW6432")) return programFilesFolder();
    if (sameName(name, "ProgramFiles(x86)")) return std::string("C:\\Program Files (x86)");
    if (sameName(name, "CommonProgramFiles")) return commonFilesFolder();
    if (sameName(name, "ProgramData") || sameName(name, "ALLUSERSPROFILE")) return programDataFolder();
    if (sameName(name, "USERPROFILE")) return currentProfileFolder();
    if (sameName(name, "APPDATA")) return currentRoamingAppData();
    if (sameName(name, "LOCALAPPDATA")) return currentLocalAppData();
    if (sameName(name, "COMPUTERNAME")) return computerName();
    if (sameName(name, "USERNAME")) {
        const std::string account = currentAccountName();
        const auto slash = account.rfind('\\');
        return slash == std::string::npos ? account : account.substr(slash + 1);
    }
    return std::nullopt;
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) { return utf16Of(utf8).size(); }

std::vector<std::uint8_t> dataFromText(std::string_view text) {
    std::vector<std::uint8_t> out = utf16LeBytes(utf16Of(text));
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::string textFromData(std::span<const std::uint8_t> data) { return utf8Of(utf16FromLeBytes(data)); }

std::string expandEnvironmentStrings(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        const std::string name(text.substr(open + 1, close - open - 1));
        std::optional<std::string> value;
        if (!name.empty()) {
            value = machineVariable(name);
            if (!value)
                if (const char* env = std::getenv(name.c_str()); env != nullptr) value = env;
        }
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            // Unknown: the first percent sign stays, the second may open the next name.
            out += '%';
            out.append(name);
            i = close;
        }
    }
    out.append(text.substr(i));
    return out;
}

}  // namespace platform::reg
