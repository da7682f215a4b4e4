#pragma once
// The install folders in the program: the settings file, the view of the
// Installation page, the checks of a picked folder, the folders offered and
// the copies a change of folder moves, all on this computer.
#include "app/shell/shell_parts.h"

namespace torva::nexory {

void fillFolderParts(ui::ShellParts::Folders& folders);

}  // namespace torva::nexory
