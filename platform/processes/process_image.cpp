// Image links of processes and their names in the machine.
#include "platform/processes/process_image.h"

#include "platform/base/machine.h"
#include "platform/processes/process_cache.h"
#include "platform/services/service_manager.h"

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

namespace {

struct KnownImage {
    std::string comm;
    std::string imagePath;
};

// The manager reads the boot time once for itself, as we do; clock
// adjustments between the two reads may move it by a second.
constexpr FileTime bootTimeSlack = 10000000ull;

bool sameCreation(FileTime a, FileTime b) { return (a > b ? a - b : b - a) <= bootTimeSlack; }

}  // namespace

std::string imageFromServiceManager(ProcessId pid, FileTime creationTime, const std::string& comm) {
    static auto& known = *new LiveProcessCache<KnownImage>();  // never destroyed: threads may ask at exit
    const ProcessKey key{pid, creationTime, 0};
    if (const auto hit = known.find(key); hit && hit->comm == comm) return hit->imagePath;
    const auto seen = processImageOf(pid);
    if (!seen.ok() || seen->imagePath.empty() || !sameCreation(seen->creationTime, creationTime)) return {};
    known.remember(key, KnownImage{comm, seen->imagePath});
    return seen->imagePath;
}

}  // namespace platform
