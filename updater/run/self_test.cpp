// The self-test of a new updater copy.
#include <sodium.h>

#include <cstdio>

#include "platform/processes/process.h"
#include "updater/base/folder_protection.h"
#include "updater/base/held_file.h"
#include "updater/base/install_folder.h"
#include "updater/run/updater_main.h"

namespace torva::nexory::updates {

namespace {
constexpr std::uint64_t ownImageLimit = 268435456;  // 256 MiB
constexpr std::size_t ownPathLimit = 260;
}  // namespace

int selfTestMain(const ProgramSteps& steps) {
    const std::string folder = installFolder();
    if (folder.empty() || !isAdminOnly(folder)) return 10;
    const std::string own = platform::ownProgramPath();
    if (own.empty() || own.size() >= ownPathLimit) return 11;
    const auto image = readWholeFile(own, ownImageLimit);
    if (!image || !steps.versionOfImage) return 12;
    const auto version = steps.versionOfImage(*image);
    if (!version) return 12;
    if (sodium_init() < 0) return 13;
    const UpdaterLock lock(ServiceNames().updater + std::string(selfTestLockSuffix), std::chrono::milliseconds(0));
    if (!lock.acquired()) return 14;
    std::printf("selftest ok %s\n", version->c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace torva::nexory::updates
