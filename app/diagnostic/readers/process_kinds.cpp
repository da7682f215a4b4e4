/*
 * Sorts process names, bundle identifiers and product names by the start of their text.
 * hostProcessKind is the main path: it tries its tests from the most specific to the most general
 * and answers with the first that holds, so their order is part of the result. The prefix tables
 * are matched against folded text and must stay in lower case, while the process prefixes of the
 * DAW table are compared with case.
 */
#include <array>
#include <span>

#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithAny(std::string_view lower, std::span<const std::string_view> prefixes) {
    for (const auto prefix : prefixes)
        if (lower.starts_with(prefix)) return true;
    return false;
}

constexpr std::array<std::string_view, 11> makerKeys = {
    "sonwick", "calvenor", "pellimar", "quorvel", "fenwidge", "ostravin",
    "brismael", "harbelle", "torva", "orvanexory", "zandrow",
};

constexpr std::array<std::string_view, 22> hostPrefixes = {
    "auhosting",        "audiocomponentregistrar", "auvaltool",
    "auval",            "vst3scanner",             "vstscanner",
    "vst scanner",      "pluginscanner",           "plug-in scanner",
    "vstpluginscanner", "vstscannermaster",        "bitwigpluginhost",
    "bitwig plug-in host", "reaper_host",          "ilbridge",
    "fl plugin scanner", "ableton plugin scanner", "plugin scanner",
    "studio one plug-in scanner", "aax host",      "avid plugin host",
    "cubase_plugin",
};

// The entries ending in a dot match only that whole part of the identifier; those without one also
// match longer words.
constexpr std::array<std::string_view, 5> bundlePrefixes = {
    "com.torva.", "store.torva.", "com.harbelle", "store.harbelle", "com.yourcompany.sonwick",
};

// What follows the prefix must be the end, a space or a digit: a prefix "Live" takes "Live", "Live
// 11" and "Live11" but not "Lively". The pointer leads into the table's own row.
const DawInfo* dawByProcessName(std::string_view name) {
    for (const auto& row : dawTable()) {
        const std::string_view prefix = row.processPrefix;
        if (prefix.empty() || !name.starts_with(prefix)) continue;
        if (name.size() == prefix.size()) return &row;
        const char after = name[prefix.size()];
        if (after == ' ' || isDigit(after)) return &row;
    }
    return nullptr;
}

}  // namespace

bool ownTestProgram(std::string_view name) {
    std::string lower = lowerAscii(name);
    // Without this the endings below would miss "NexoryTests.exe".
    if (lower.size() >= 5 && lower.ends_with(".exe")) lower.resize(lower.size() - 4);
    if (lower.find("probe") != std::string::npos) return true;
    return lower.starts_with("nexory") && (lower.ends_with("tests") || lower.ends_with("preview"));
}

bool productKeys(std::string_view text, const std::vector<std::string>& names) {
    const std::string lower = lowerAscii(text);
    if (startsWithAny(lower, makerKeys)) return true;
    // An empty name is a prefix of every text and would claim them all, so it is skipped.
    for (const auto& name : names)
        if (!name.empty() && lower.starts_with(lowerAscii(name))) return true;
    return false;
}

bool ownBundlePrefix(std::string_view bundleIdentifier) {
    return startsWithAny(lowerAscii(bundleIdentifier), bundlePrefixes);
}

std::optional<ProcessKind> hostProcessKind(std::string_view name, bool byExe) {
    if (ownTestProgram(name)) return std::nullopt;
    const std::string lower = lowerAscii(name);
    ProcessKind kind;
    kind.name = std::string(name);
    // Must come before the productKeys test: "harbelle" and "torva" are maker keys too, and the
    // program would end up as "ours".
    if (lower.starts_with("harbelle nexory") || lower.starts_with("torvanexory")) {
        kind.kind = "nexory";
        kind.ours = true;
        return kind;
    }
    const bool scanner = lower.find("plugin") != std::string::npos && lower.find("scan") != std::string::npos;
    // Hosts go before DAWs, so that a name like "bitwig plug-in host" is not taken for the DAW it
    // begins with.
    if (startsWithAny(lower, hostPrefixes) || scanner || lower.find("pluginhost") != std::string::npos) {
        kind.kind = "host";
        kind.host = true;
        return kind;
    }
    // Gets the name as given, not the folded copy, because dawByProcessName compares with case.
    if (const DawInfo* row = byExe ? dawByExe(name) : dawByProcessName(name)) {
        kind.kind = row->id;
        kind.name = row->name;
        kind.daw = true;
        return kind;
    }
    // No found plug-in names are at hand here, so only the built-in keys count.
    if (productKeys(name, {})) {
        kind.kind = "ours";
        kind.ours = true;
        return kind;
    }
    return std::nullopt;
}

}  // namespace torva::nexory::diagnostic
