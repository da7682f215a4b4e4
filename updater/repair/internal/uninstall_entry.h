#pragma once
// The installation's entry in the list of installed programs (the setup's
// uninstall key, 64-bit view): its version and publisher are kept right,
// links to the maker's development site are removed, and the uninstaller it
// names is reported, never changed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace torva::nexory::updates {

inline constexpr const char* publisherName = "Harbelle";

// Complete "repair ..." lines, in order.
std::vector<std::string> repairUninstallEntry(std::string_view uninstallKeyPath, std::string_view installFolder);

// The program path of "UninstallString": between the quotes when it starts
// with one (empty but present without a closing quote), else up to the
// first space. None when the value cannot be read.
std::optional<std::string> uninstallerPath(const platform::reg::Key& key);

}  // namespace torva::nexory::updates
