#include "updater/base/updater_paths.h"

#include <chrono>

namespace torva::nexory::updates {

std::string parentPath(std::string_view path) {
    const auto at = path.find_last_of("\\/");
    if (at == std::string_view::npos) return {};
    // Keep the separator of a drive root ("C:\").
    if (at == 2 && path.size() > 1 && path[1] == ':') return std::string(path.substr(0, 3));
    return std::string(path.substr(0, at));
}

std::int64_t systemUnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace torva::nexory::updates
