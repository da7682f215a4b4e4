/*
 * Lists the names in an open folder; one that cannot be opened for listing gives the same empty
 * result as an empty folder.
 */
#include "platform/base/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace platform {

std::vector<std::string> entryNamesOf(int folderDescriptor) {
    std::vector<std::string> names;
    const int listing = ::openat(folderDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    // Only a failed fdopendir leaves the descriptor to be closed here; once it succeeds, closedir
    // closes it.
    if (dir == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace platform
