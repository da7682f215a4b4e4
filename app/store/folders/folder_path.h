#pragma once
// The grammar of folder texts and the part-by-part comparison of folders:
// every place that compares or checks a folder (chosen folders, install
// targets, found copies) goes through these, so two spellings of one folder
// are one folder everywhere.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory {

// A folder's parts: with Windows rules the drive ("C:") first, then the
// folder names; without, the names below "/".
using FolderParts = std::vector<std::string>;

// The parts of a folder text, or nothing when the text is refused: empty,
// over 400 bytes, a control byte, an empty, "." or ".." part; with Windows
// rules also a missing drive, a forbidden character, a trailing full stop
// or space, or a reserved device name (CON, NUL, COM1, LPT0, ...).
std::optional<FolderParts> parseFolderPath(std::string_view path, bool windowsRules);

struct FolderPath {
    // The folder has every part of the parent at the same place (parts
    // compared ignoring case); equal part counts make it equality.
    static bool isWithin(const FolderParts& folder, const FolderParts& parent);
    // Both texts parse, have as many parts, and one lies within the other.
    static bool sameFolder(std::string_view a, std::string_view b, bool windowsRules);
};

// Two folder names equal ignoring case as Windows compares them, letter by
// letter (not only ASCII).
bool samePart(std::string_view a, std::string_view b);

}  // namespace torva::nexory
