#pragma once
// The common open dialog (IFileOpenDialog, picking a file or, with
// FOS_PICKFOLDERS, a folder) as a browsing component sees it: the places it
// may show and the answer it gives. A dialog component browses "locations",
// which are opaque texts to product code (here the host folders that play
// the machine's drives); what the user picks comes back as a Windows path.
// Nothing outside the machine's drives is offered or answered.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DialogPlace {
    std::string name;      // "C:", or the known folder's own name
    std::string location;  // what the dialog component browses
};

// The machine's drives, in letter order.
std::vector<DialogPlace> dialogDrives();

// The location of a Windows folder, for the dialog to start in; empty when
// the path is not valid or its drive does not exist.
std::string dialogLocation(std::string_view windowsPath);

// The Windows path of a location the dialog answered; none when it lies
// outside the machine's drives.
std::optional<std::string> dialogAnswer(std::string_view location);

// Whether the dialog lists an entry of a folder it shows: the hidden
// attribute keeps it out, as Explorer does by default; a name beginning with
// a full stop is an ordinary name on Windows. False outside the drives.
bool dialogLists(std::string_view location);

}  // namespace platform
