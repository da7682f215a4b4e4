/*
 * Judges a folder text without opening the folder, and translates verdicts and block causes into
 * the forms shown or recorded. classifyPath parses the text once and then tests the parts from the
 * cheapest rule to the system lists, the first match deciding the verdict. nameOf and causeOf are
 * the two directions of one table.
 */
#include "app/store/folders/folder_verdicts.h"

#include <array>

#include "app/store/folders/folder_path.h"

namespace torva::nexory::folders {
namespace {

// A name's index is the number of its BlockCause: index 8 is "chosen-folder", chosenFolder is 8. A
// cause added to the enum needs its name at the same place, or both directions give wrong results.
constexpr std::array<const char*, 20> causeNames = {
    "",          "not-owner",  "read-only", "blocked-by-rule", "link",     "not-a-folder",   "folder-above",
    "read-only-disk", "chosen-folder", "disk-full", "same-name", "security", "protection",     "service",
    "held-or-refused", "not-movable", "system-refused", "other-copy", "service-refused", "unknown"};

// With `exactly` the part counts must match too, so a listed folder matches itself but not the
// folders inside it.
bool listedWithin(const FolderParts& parts, const std::vector<std::string>& entries, bool windowsRules,
                  bool exactly) {
    for (const auto& entry : entries) {
        const auto parsed = parseFolderPath(entry, windowsRules);
        if (!parsed) continue;  // an entry that does not parse matches nothing
        if (exactly && parsed->size() != parts.size()) continue;
        if (FolderPath::isWithin(parts, *parsed)) return true;
    }
    return false;
}

}  // namespace

ui::Text verdictText(int verdict) {
    switch (verdict) {
        case 2: return ui::Text::prefFoldersRefusedRoot;
        case 3: return ui::Text::prefFoldersRefusedSystem;
        case 4: return ui::Text::prefFoldersRefusedNetwork;
        case 5: return ui::Text::prefFoldersRefusedLink;
        case 6: return ui::Text::prefFoldersRefusedMissing;
        case 7: return ui::Text::prefFoldersRefusedWrite;
        default: return ui::Text::prefFoldersRefusedInvalid;
    }
}

int classifyPath(std::string_view path, bool windowsRules, const SystemLists& lists) {
    const auto parts = parseFolderPath(path, windowsRules);
    if (!parts) return 1;
    // The drive counts as a part: "C:\" has one and is too short. This test also guarantees the
    // parts that the next checks read by index.
    if (parts->size() < (windowsRules ? 2u : 1u)) return 2;
    if (windowsRules) {
        if (samePart((*parts)[1], "$Recycle.Bin") || samePart((*parts)[1], "System Volume Information")) return 3;
    } else if (samePart(parts->front(), "Volumes") && parts->size() < 3) {
        // "/Volumes" and "/Volumes/Disk" have one and two parts and count as roots;
        // "/Volumes/Disk/Plugins" has three and goes on.
        return 2;
    }
    if (listedWithin(*parts, lists.refused, windowsRules, true)) return 2;
    // An allowed place wins over a system folder around it, however deep the path goes below that
    // place.
    if (listedWithin(*parts, lists.system, windowsRules, false) &&
        !listedWithin(*parts, lists.allowed, windowsRules, false))
        return 3;
    return 0;
}

juce::String nameOf(BlockCause cause) {
    const int value = static_cast<int>(cause);
    return value > 0 && value < static_cast<int>(causeNames.size()) ? juce::String(causeNames[value]) : juce::String();
}

BlockCause causeOf(const juce::String& name) {
    if (name.isEmpty()) return BlockCause::none;
    // Starts at 1 because index 0 is the empty text of `none`.
    for (std::size_t i = 1; i < causeNames.size(); ++i)
        if (name == causeNames[i]) return static_cast<BlockCause>(i);
    return BlockCause::none;
}

}  // namespace torva::nexory::folders
