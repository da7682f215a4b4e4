#include "platform/base/system_parameters.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/base/machine_standin.h"
#include "platform/base/system_parameters_standin.h"

namespace fs = std::filesystem;

namespace platform {
namespace {
constexpr const char* animationKey = "client-area-animation=";

fs::path parametersFile() {
    const fs::path root = machineRoot();
    return root.empty() ? fs::path() : root / "machine" / "system-parameters.txt";
}

std::atomic<long> reads{0};

bool readAnimation(const fs::path& file) {
    reads.fetch_add(1, std::memory_order_relaxed);
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(animationKey, 0) == 0)
            return line.substr(std::string(animationKey).size()) != "0";
    }
    return true;
}

// The file as it stands: any write (in place or moved over it) changes one of these.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Stamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

Stamp stampOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}
}  // namespace

std::optional<bool> clientAreaAnimation() {
    const fs::path file = parametersFile();
    if (file.empty())
        return std::nullopt;
    // Painters ask at every frame: the file is read again only once it changed.
    static std::mutex lock;
    static fs::path keptFile;
    static Stamp keptStamp;
    static bool kept = true;
    const Stamp now = stampOf(file);
    const std::lock_guard<std::mutex> hold(lock);
    if (keptFile.empty() || keptFile != file || !(keptStamp == now)) {
        kept = now.exists ? readAnimation(file) : true;
        keptFile = file;
        keptStamp = now;
    }
    return kept;
}

long systemParameterReads() { return reads.load(std::memory_order_relaxed); }

bool setClientAreaAnimation(bool on) {
    const fs::path file = parametersFile();
    if (file.empty())
        return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temp = file.string() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << animationKey << (on ? "1" : "0") << "\n";
        if (!out)
            return false;
    }
    fs::rename(temp, file, ec);
    return !ec;
}

}  // namespace platform
