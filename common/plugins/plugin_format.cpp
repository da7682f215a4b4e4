#include "common/plugins/plugin_format.h"

#include <algorithm>

namespace torva::nexory::plugins {
bool isNameCharacter(char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view(" &()+,-._").find(c) != std::string_view::npos;
}

namespace {

bool isReservedBase(std::string base) {
    while (!base.empty() && base.back() == ' ') base.pop_back();
    std::transform(base.begin(), base.end(), base.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(plain.begin(), plain.end(), base) != plain.end()) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' &&
           base[3] <= '9';
}

}  // namespace

const PluginFormat* formatById(std::string_view id) noexcept {
    for (const auto& format : pluginFormats)
        if (format.id == id) return &format;
    return nullptr;
}

std::vector<std::string> bundleSubfolderParts(const PluginFormat& format) {
    std::vector<std::string> parts;
    std::string current;
    for (const char c : format.bundleSubfolder) {
        if (c == '/' || c == '\\') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

std::string binaryPath(std::string_view target, const PluginFormat& format) {
    std::string path(target);
    if (!format.isBundle()) return path;
    std::string_view name = target;
    while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.remove_suffix(1);
    if (const auto cut = name.find_last_of("\\/"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    for (const auto& part : bundleSubfolderParts(format)) path += "\\" + part;
    path += "\\";
    path += name;
    return path;
}

bool isValidFileName(std::string_view name, const PluginFormat& format) {
    const std::string_view extension = format.extension;
    if (name.size() <= extension.size() || name.size() > 120 || !name.ends_with(extension)) return false;
    if (name.front() == ' ' || name.front() == '.') return false;
    const char beforeExtension = name[name.size() - extension.size() - 1];
    if (beforeExtension == ' ' || beforeExtension == '.') return false;
    if (!std::all_of(name.begin(), name.end(), isNameCharacter)) return false;
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    return !isReservedBase(std::string(stem.substr(0, stem.find('.'))));
}

}  // namespace torva::nexory::plugins
