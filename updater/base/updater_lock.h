#pragma once
// The updater lock: one run (or uninstall) at a time across processes, in a
// place only elevated administrators and LocalSystem can reach.
#include <chrono>
#include <string_view>

#include "platform/security/machine_lock.h"

namespace torva::nexory::updates {

inline constexpr std::string_view lockNamespace = "HarbelleNexoryUpdater";
inline constexpr std::chrono::milliseconds runLockWait{120000};
inline constexpr std::string_view selfTestLockSuffix = ".selftest";

class UpdaterLock {
public:
    UpdaterLock(std::string_view name, std::chrono::milliseconds wait, platform::MachineLock::Sleep sleep = {})
        : lock_(lockNamespace, name, wait, std::move(sleep)) {}

    // No mutex: the lock could not be created or opened at all.
    bool hasMutex() const noexcept { return lock_.exists(); }
    // This process owns the lock (also when its previous owner died holding it).
    bool acquired() const noexcept { return lock_.held(); }
    bool abandoned() const noexcept { return lock_.state() == platform::MachineLock::State::abandoned; }

private:
    platform::MachineLock lock_;
};

}  // namespace torva::nexory::updates
