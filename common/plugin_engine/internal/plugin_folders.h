#pragma once
// Folder rules of the placement: temporary names, bundle trees, the folders
// down to a binary, and the agent's read right on placed plug-ins.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_temporaries.h"

namespace torva::nexory::plugins {

// Depth at most 12, every folder admin-only, no link anywhere; each entry uses
// one unit of the budget shared by the whole walk. Call with 4096 and 0.
bool folderTreeIsSafe(std::string_view folder, std::size_t& budget, int depth);
bool folderTreeIsSafe(std::string_view folder);

// The names of `folder` below `base`; none when it does not lie below it.
std::optional<std::vector<std::string>> relativeBelow(std::string_view folder, std::string_view base);
// From the root down to the path (the path last); just the path when it does not lie below the root.
std::vector<std::string> folderChain(std::string_view root, std::string_view path);

// The place and each folder down to `folder` exist (missing ones created) and
// are admin-only (service) or plain folders (user).
bool ensureFolders(std::string_view place, std::string_view folder, PlaceMode mode);

// The agent's read right is, on this machine, read (and traverse) for every
// account: see platform/security/access_lists.h.
bool agentCanRead(std::string_view path);
bool grantAgentRead(std::string_view path);
bool ensureAgentCanRead(std::string_view root, std::string_view path);

}  // namespace torva::nexory::plugins
