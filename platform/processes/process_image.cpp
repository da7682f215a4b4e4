// Image links of processes and their names in the machine.
#include "platform/processes/process_image.h"

#include "platform/base/machine_standin.h"

namespace fs = std::filesystem;

namespace platform {

fs::path readImageLink(const fs::path& link, std::error_code* error) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (error != nullptr) *error = ec;
    if (ec) return {};
    static constexpr std::string_view deletedMark = " (deleted)";
    const std::string& text = target.native();
    if (text.size() > deletedMark.size() && text.ends_with(deletedMark) && !fs::exists(target, ec))
        return fs::path(text.substr(0, text.size() - deletedMark.size()));
    return target;
}

std::string machinePathText(const fs::path& hostPath) {
    if (hostPath.empty()) return {};
    if (auto winPath = fromHostPath(hostPath)) return *winPath;
    return hostPath.string();
}

}  // namespace platform
