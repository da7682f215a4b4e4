#pragma once
#include <string_view>

namespace torva::vault {

// Returns when this process runs as the named account ("NT SERVICE\X"),
// throws Error otherwise.
void requireServiceAccount(std::string_view accountName);

}  // namespace torva::vault
