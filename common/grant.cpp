/*
 * Decides whether the fields of a grant are allowed together, whether its issue time is
 * acceptable, and what stem its file gets. Grant::isWellFormed bounds the name first and then
 * branches by kind: remove and legacy grants may carry nothing beyond their name, while an install
 * grant must agree with the format and file name spelled out in its own name. That path runs
 * through isValidFileName, which takes the required extension from formatTable. The time window is
 * a separate check that isWellFormed does not make.
 */
#include "common/grant.h"

#include <array>
#include <cstdio>

namespace torva::nexory::updates::grant {

namespace {

constexpr std::array<FormatRule, 4> formatTable{{
    {"vst3", ".vst3"},
    {"aax", ".aaxplugin"},
    {"clap", ".clap"},
    {"vst2", ".dll"},
}};

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Letters, digits, space and & ( ) + , - . _ : what request and plug-in file names may hold.
bool isNameCharacter(char c) {
    if (isAsciiLetterOrDigit(c)) return true;
    switch (c) {
    case ' ': case '&': case '(': case ')': case '+': case ',': case '-': case '.': case '_':
        return true;
    default:
        return false;
    }
}

bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isReservedDeviceName(const std::string& base) {
    static constexpr std::array<std::string_view, 6> plain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const auto word : plain)
        if (base == word) return true;
    // The length test comes first so that base[3] exists. COM0 to COM9 and LPT0 to LPT9 are
    // refused, while COM10 passes.
    if (base.size() == 4 && (startsWith(base, "COM") || startsWith(base, "LPT")) && base[3] >= '0' && base[3] <= '9')
        return true;
    return false;
}

bool isPlainRequestGrant(const Grant& g, std::string_view prefix) {
    // Either prefix has 7 characters and ".req" has 4, so more than 11 means at least one
    // character stands between them. A single install-only field that is set makes the grant
    // malformed.
    return startsWith(g.name, prefix) && endsWith(g.name, ".req") && g.name.size() > 11 && g.product.empty() &&
           g.build.empty() && g.version.empty() && g.format.empty() && g.binary.empty() && g.archive.empty() &&
           !g.older && !g.replace;
}

bool isInstallGrant(const Grant& g) {
    constexpr std::string_view prefix = "install-";
    if (!startsWith(g.name, prefix) || g.name.size() <= prefix.size()) return false;
    const std::string_view rest = std::string_view(g.name).substr(prefix.size());
    // Only the first dash separates: "install-vst3-My-Synth.vst3" gives the format "vst3" and the
    // file name "My-Synth.vst3", whose own dash stays.
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view formatPart = rest.substr(0, dash);
    if (formatPart != g.format || !formatRule(g.format)) return false;
    if (!isValidFileName(rest.substr(dash + 1), g.format)) return false;
    if (!isValidId(g.product) || g.product.size() > 64 || !isValidId(g.build) || !isValidId(g.version)) return false;
    if (!isLowerHexDigest(g.binary)) return false;
    if (!g.archive.empty() && !isLowerHexDigest(g.archive)) return false;
    // An empty archive digest passes the line above but not this one: a grant with older or
    // replace set must name the exact archive.
    if ((g.older || g.replace) && !isLowerHexDigest(g.archive)) return false;
    return true;
}

}  // namespace

std::optional<FormatRule> formatRule(std::string_view id) {
    for (const auto& row : formatTable)
        if (row.id == id) return row;
    return std::nullopt;
}

bool isValidId(std::string_view text) {
    if (text.empty() || text.size() > 96 || !isAsciiLetterOrDigit(text[0])) return false;
    for (const char c : text)
        if (!isAsciiLetterOrDigit(c) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

bool isValidFileName(std::string_view name, std::string_view formatId) {
    const auto rule = formatRule(formatId);
    if (!rule) return false;
    const std::string_view ext = rule->extension;
    if (name.size() <= ext.size() || name.size() > 120 || !endsWith(name, ext)) return false;
    if (name.front() == ' ' || name.front() == '.') return false;
    // The size test above leaves at least one character in front of the extension, so this index
    // is in range.
    const char beforeExt = name[name.size() - ext.size() - 1];
    if (beforeExt == ' ' || beforeExt == '.') return false;
    for (const char c : name)
        if (!isNameCharacter(c)) return false;
    const std::string_view stem = name.substr(0, name.size() - ext.size());
    // Windows takes a device name followed by an extension for the device itself, so only the part
    // before the first dot counts, without trailing spaces and in upper case: "con .x.vst3"
    // becomes "CON" and is refused.
    std::string base(stem.substr(0, stem.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return !isReservedDeviceName(base);
}

bool Grant::isWellFormed() const {
    if (name.empty() || name.size() > 160) return false;
    for (const char c : name)
        if (!isNameCharacter(c)) return false;
    switch (kind) {
    case Kind::remove:
        return isPlainRequestGrant(*this, "remove-");
    case Kind::legacy:
        return isPlainRequestGrant(*this, "legacy-");
    case Kind::install:
        return isInstallGrant(*this);
    }
    return false;
}

bool issuedInWindow(std::int64_t issued, std::int64_t now) {
    // A grant whose issued field was left at its default of 0 is refused whatever the clock says.
    // Both window ends are inclusive.
    return issued > 0 && issued <= now + maxAheadSeconds && now - issued <= maxAgeSeconds;
}

std::string grantFileStem(std::uint64_t fileTime, std::uint32_t processId, std::uint32_t counter) {
    char text[64];
    std::snprintf(text, sizeof text, "%08lx%08lx-%lu-%u", static_cast<unsigned long>(fileTime >> 32),
                  static_cast<unsigned long>(fileTime & 0xffffffffu), static_cast<unsigned long>(processId), counter);
    return text;
}

}  // namespace torva::nexory::updates::grant
