/*
 * Turns a folder text into a list of parts and compares folders part by part. parseFolderPath runs
 * the text through the separator and name checks above it and gives either the complete list or
 * nothing, so a caller never gets half a path. The comparisons work on such lists, which is why
 * "C:/Audio/" and "c:\audio" come out as one folder.
 */
#include "app/store/folders/folder_path.h"

#include <algorithm>

#include "platform/base/win_text.h"

namespace torva::nexory {
namespace {

constexpr std::size_t longestPath = 400;

bool isSeparator(char c, bool windowsRules) { return c == '/' || (windowsRules && c == '\\'); }

// Cuts at the first full stop and then trims spaces, so "nul .txt" becomes "nul", then "NUL", and
// is reserved. "COM10" has five characters and stays an ordinary name.
bool reservedBaseName(std::string_view part) {
    // The device names Windows keeps whatever extension follows them.
    std::string base(part.substr(0, part.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (auto& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' &&
           base[3] <= '9';
}

bool acceptablePart(std::string_view part, bool windowsRules) {
    if (part.empty() || part == "." || part == "..") return false;
    if (!windowsRules) return true;
    if (part.find_first_of("<>:\"|?*") != std::string_view::npos) return false;
    // Windows drops a trailing full stop or space when it opens a name, so "Audio." would be a
    // second spelling of "Audio".
    if (part.back() == '.' || part.back() == ' ') return false;
    return !reservedBaseName(part);
}

}  // namespace

std::optional<FolderParts> parseFolderPath(std::string_view path, bool windowsRules) {
    if (path.empty() || path.size() > longestPath) return std::nullopt;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;

    FolderParts parts;
    std::string_view rest;
    if (windowsRules) {
        // A text under three bytes leaves '\0' here, which is no letter, so the test below stops
        // before it reads path[1] or path[2].
        const char letter = path.size() >= 3 ? path[0] : '\0';
        const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
        if (!isLetter || path[1] != ':' || !isSeparator(path[2], true)) return std::nullopt;
        parts.push_back(std::string(1, static_cast<char>(letter & ~0x20)) + ":");
        rest = path.substr(3);
    } else {
        if (path.front() != '/') return std::nullopt;
        rest = path.substr(1);
    }
    while (!rest.empty() && isSeparator(rest.back(), windowsRules)) rest.remove_suffix(1);
    // A bare root is a success: "C:\" gives the one part "C:", and "/" gives an empty list, not
    // nullopt.
    if (rest.empty()) return parts;

    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end], windowsRules)) ++end;
        const auto part = rest.substr(start, end - start);
        // Two separators in a row make an empty part, so "C:\a\\b" is refused, although separators
        // at the very end were removed above.
        if (!acceptablePart(part, windowsRules)) return std::nullopt;
        parts.emplace_back(part);
        if (end >= rest.size()) break;
        start = end + 1;
    }
    return parts;
}

bool samePart(std::string_view a, std::string_view b) { return platform::equalsOrdinalIgnoringCase(a, b); }

// An empty parent contains every folder. Whole parts are compared, so "C:\Audio2" is not within
// "C:\Audio".
bool FolderPath::isWithin(const FolderParts& folder, const FolderParts& parent) {
    if (folder.size() < parent.size()) return false;
    for (std::size_t i = 0; i < parent.size(); ++i)
        if (!samePart(folder[i], parent[i])) return false;
    return true;
}

bool FolderPath::sameFolder(std::string_view a, std::string_view b, bool windowsRules) {
    const auto left = parseFolderPath(a, windowsRules);
    const auto right = parseFolderPath(b, windowsRules);
    // A text that does not parse is the same folder as nothing, not even as itself.
    return left && right && left->size() == right->size() && isWithin(*left, *right);
}

}  // namespace torva::nexory
