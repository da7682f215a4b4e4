// Image links of processes and their names in the machine.
#include "platform/processes/process_image.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <string>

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
    if (auto winPath = fromResolvedHostPath(hostPath)) return *winPath;
    return hostPath.string();
}

std::optional<RunningImage> runningImageHere(ProcessId pid, bool* denied, FileTime* createdOut) {
    if (denied != nullptr) *denied = false;
    const FileTime created = creationTimeOf(pid);
    if (createdOut != nullptr) *createdOut = created;
    if (created == 0) return std::nullopt;
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // stat follows the kernel's link to the file the process maps, even when
    // its name is gone.
    struct ::stat st {};
    if (::stat(link.c_str(), &st) != 0) {
        if (denied != nullptr) *denied = errno == EACCES || errno == EPERM;
        return std::nullopt;
    }
    RunningImage image;
    image.path = machinePathText(readImageLink(link));
    image.file.volume = (std::uint64_t{::major(st.st_dev)} << 32) | ::minor(st.st_dev);
    image.file.index = st.st_ino;
    image.creationTime = created;
    // Read of one process only: the id may have been reused meanwhile.
    if (creationTimeOf(pid) != created || image.path.empty()) return std::nullopt;
    return image;
}

}  // namespace platform
