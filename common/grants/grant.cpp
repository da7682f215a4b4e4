/*
 * Applies the rules for a grant's fields and its age, and forms the stem of its file name. For an
 * install grant the request name is the reference: pending::installRequestParts splits it, and the
 * format field and the file name are checked against that split. parseGrant does not call
 * isWellFormed, so a parsed grant still has to pass it, and issuedInWindow as well.
 */
#include "common/grants/grant.h"

#include <array>
#include <cstdio>

#include "common/grants/pending_names.h"
#include "common/plugins/plugin_format.h"

namespace torva::nexory::updates::grant {

namespace {

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool isPlainRequestGrant(const Grant& g, std::string_view prefix) {
    return g.name.starts_with(prefix) && g.name.ends_with(".req") && g.name.size() > 11 && g.product.empty() &&
           g.build.empty() && g.version.empty() && g.format.empty() && g.binary.empty() && g.archive.empty() &&
           !g.older && !g.replace;
}

bool isInstallGrant(const Grant& g) {
    // An attempt in the name is split off here, so the file name rules below see only the
    // plug-in's own name and not the 32 digits and "_" before it.
    const auto parts = pending::installRequestParts(g.name);
    if (!parts) return false;
    const plugins::PluginFormat* format = plugins::formatById(g.format);
    if (parts->formatId != g.format || format == nullptr) return false;
    if (!plugins::isValidFileName(parts->fileName, *format)) return false;
    if (!isValidId(g.product) || g.product.size() > 64 || !isValidId(g.build) || !isValidId(g.version)) return false;
    if (!isLowerHexDigest(g.binary)) return false;
    if (!g.archive.empty() && !isLowerHexDigest(g.archive)) return false;
    if ((g.older || g.replace) && !isLowerHexDigest(g.archive)) return false;
    return true;
}

}  // namespace

bool isValidId(std::string_view text) {
    if (text.empty() || text.size() > 96 || !isAsciiLetterOrDigit(text[0])) return false;
    for (const char c : text)
        if (!isAsciiLetterOrDigit(c) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

bool Grant::isWellFormed() const {
    // The limit covers the whole request name. With a four-letter format id and an attempt, 46
    // characters precede the file name, which leaves it 114.
    if (name.empty() || name.size() > 160) return false;
    for (const char c : name)
        if (!plugins::isNameCharacter(c)) return false;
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
    // With now at 100000, values from 99400 to 100060 pass; the small allowance ahead absorbs
    // clocks that differ.
    return issued > 0 && issued <= now + maxAheadSeconds && now - issued <= maxAgeSeconds;
}

std::string grantFileStem(std::uint64_t fileTime, std::uint32_t processId, std::uint32_t counter) {
    char text[64];
    // The longest result has 38 characters (16 hex digits, two dashes, two numbers of up to 10
    // digits), so the buffer cannot truncate it. Zero padding keeps both halves at full width, so
    // stems sort by time.
    std::snprintf(text, sizeof text, "%08lx%08lx-%lu-%u", static_cast<unsigned long>(fileTime >> 32),
                  static_cast<unsigned long>(fileTime & 0xffffffffu), static_cast<unsigned long>(processId), counter);
    return text;
}

}  // namespace torva::nexory::updates::grant
