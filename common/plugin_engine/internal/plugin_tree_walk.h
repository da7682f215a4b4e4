#pragma once
// Bounded walks of folder trees that never follow a link.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

namespace torva::nexory::plugins {

struct TreeEntry {
    std::string path;  // Windows-form path
    std::string name;
    platform::EntryKind kind = platform::EntryKind::missing;
    int depth = 1;     // entries of the folder itself are at depth 1
};

struct TreeListing {
    std::vector<TreeEntry> entries;
    bool complete = false;  // false when a folder could not be listed or the budget ran out
};

// Every entry below the folder, depth first, links listed but not entered;
// at most maxEntries entries and maxDepth levels.
TreeListing listTree(std::string_view folder, std::size_t maxEntries, int maxDepth);

}  // namespace torva::nexory::plugins
