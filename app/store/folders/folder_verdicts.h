#pragma once
// What a folder is worth as an install folder (the verdicts and the texts
// the user sees when a pick is refused), the first look at a folder text
// against this computer's protected folders, and the names of the causes
// recorded when an install is blocked.
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/look/text_lookup.h"

namespace torva::nexory::folders {

// Stable values: logs and the shell's records carry the numbers.
enum class Verdict : int {
    usable = 0,
    invalid = 1,      // no valid absolute folder, a drive of the wrong type, a file on the way
    root = 2,         // a drive root, the home folder or another personal root, or too short
    system = 3,       // inside a folder of the system
    network = 4,      // on a network drive
    link = 5,         // a reparse point on the way, or a final path that differs
    missing = 6,      // does not exist or cannot be opened
    notWritable = 7,  // the write probe failed
};

// The refusal text of a verdict value: 2 to 7 their own, anything else the
// invalid path's.
ui::Text verdictText(int verdict);

// Folders of this computer a folder text is judged against: folders of the
// system, places inside them that may still be used, and folders refused as
// they are (personal roots such as the home folder).
struct SystemLists {
    std::vector<std::string> system;
    std::vector<std::string> allowed;
    std::vector<std::string> refused;
};

// 0 usable as far as the text tells, 1 the text does not parse, 2 a root or
// too short, 3 a folder of the system. Never touches the disk.
int classifyPath(std::string_view path, bool windowsRules, const SystemLists& lists);

// Why an install step was blocked. Logs, gestures, the shell's record of
// blocked installs and the diagnostic carry the text forms.
enum class BlockCause : int {
    none = 0,
    notOwner = 1,
    readOnly = 2,
    blockedByRule = 3,
    link = 4,
    notAFolder = 5,
    folderAbove = 6,
    readOnlyDisk = 7,
    chosenFolder = 8,
    diskFull = 9,
    sameName = 10,
    security = 11,
    protection = 12,
    service = 13,
    heldOrRefused = 14,
    notMovable = 15,
    systemRefused = 16,
    otherCopy = 17,
    serviceRefused = 18,
    unknown = 19,
};

// "not-owner", "held-or-refused", ...; empty for none or a value outside the table.
juce::String nameOf(BlockCause cause);
// The cause whose text is exactly this; none otherwise.
BlockCause causeOf(const juce::String& name);

}  // namespace torva::nexory::folders
