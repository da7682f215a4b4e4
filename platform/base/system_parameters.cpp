/*
 * Answers the animation query from a cached copy of one line in the parameters file. Each query
 * takes the file's stamp and compares it with the one kept; readAnimation runs only on a
 * difference, and `reads` counts those runs. setClientAreaAnimation leaves the cache alone: it
 * replaces the file, and the next query notices the new stamp.
 */
#include "platform/base/system_parameters.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/base/file_version.h"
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
        // rfind with position 0 tests for a prefix. The first matching line decides, and a value
        // other than "0" means on.
        if (line.rfind(animationKey, 0) == 0)
            return line.substr(std::string(animationKey).size()) != "0";
    }
    return true;
}

// The file as it stands; none when it is not there.
std::optional<struct ::stat> stampOf(const fs::path& file) {
    struct ::stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}
}  // namespace

std::optional<bool> clientAreaAnimation() {
    const fs::path file = parametersFile();
    if (file.empty())
        return std::nullopt;
    // Painters ask at every frame: the file is read again only once it changed.
    static std::mutex lock;
    static fs::path keptFile;
    static std::optional<struct ::stat> keptStamp;
    static bool kept = true;
    // Stamped before the file is read: a change made during the read then differs from the kept
    // stamp and is picked up by the next call.
    const std::optional<struct ::stat> now = stampOf(file);
    const std::lock_guard<std::mutex> hold(lock);
    const bool same = keptStamp.has_value() == now.has_value() &&
                      (!now.has_value() || platform::sameFileVersion(*keptStamp, *now));
    if (keptFile.empty() || keptFile != file || !same) {
        // A missing file means animations are on and is not counted as a read.
        kept = now.has_value() ? readAnimation(file) : true;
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
    // Written beside the target and renamed over it, so a reader sees either the old file or the
    // whole new one.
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
