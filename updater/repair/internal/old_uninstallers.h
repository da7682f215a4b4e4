#pragma once
// Uninstaller files of earlier setups ("unins<nnn>.exe" and ".msg" whose
// ".dat" has gone) in the installation folder. They are deleted only when
// the current uninstaller is known without doubt.
#include <optional>
#include <string>
#include <string_view>

namespace torva::nexory::updates {

// "unchanged", "kept-unknown", "removed <n>" or "failed <n>".
std::string repairOldUninstallers(std::string_view uninstallKeyPath, std::string_view installFolder);

// The three digits when the name is "unins" + three digits + extension
// (letter case ignored).
std::optional<std::string> matchUninstallerName(std::string_view fileName, std::string_view extension);

// The path exists and is neither a folder nor a link.
bool isRegularFile(std::string_view path);

}  // namespace torva::nexory::updates
