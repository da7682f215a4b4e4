#include "common/plugin_engine/internal/plugin_tree_walk.h"

#include "platform/base/win_path.h"

namespace torva::nexory::plugins {
namespace {

bool walk(const std::string& folder, int depth, std::size_t maxEntries, int maxDepth, TreeListing& out) {
    auto listed = platform::listFolder(folder);
    if (!listed) return false;
    for (auto& entry : *listed) {
        if (out.entries.size() >= maxEntries) return false;
        TreeEntry item{platform::joinPath(folder, entry.name), entry.name, entry.kind, depth};
        out.entries.push_back(item);
        if (entry.kind == platform::EntryKind::folder) {
            if (depth >= maxDepth) return false;
            if (!walk(item.path, depth + 1, maxEntries, maxDepth, out)) return false;
        }
    }
    return true;
}

}  // namespace

TreeListing listTree(std::string_view folder, std::size_t maxEntries, int maxDepth) {
    TreeListing listing;
    listing.complete = walk(std::string(folder), 1, maxEntries, maxDepth, listing);
    return listing;
}

}  // namespace torva::nexory::plugins
