/*
 * Keeps digests in a small list under one mutex. An entry is found only while id, size, write time
 * and change time all equal those it was kept with.
 */
#include "common/signing/signed_bytes_memory.h"

#include <algorithm>

namespace torva::nexory {

SignedBytesMemory::Stamp SignedBytesMemory::stampOf(const platform::FileInfo& info) {
    return Stamp{info.id, info.size, info.lastWriteTime, info.changeTime};
}

std::optional<SignedBytesMemory::Digest> SignedBytesMemory::find(const platform::FileInfo& info) {
    const Stamp stamp = stampOf(info);
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == stamp; });
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

void SignedBytesMemory::keep(const platform::FileInfo& info, const Digest& digest, platform::FileTime hashedFrom) {
    // In 100 ns units, a change 1.5 s before hashing (15000000) is refused and one 3 s before
    // (30000000) is accepted.
    if (info.changeTime == 0 || hashedFrom <= info.changeTime || hashedFrom - info.changeTime <= settleTime) return;
    const Stamp stamp = stampOf(info);
    std::lock_guard lock(mutex_);
    // One entry per file: a changed file's former digest goes.
    std::erase_if(entries_, [&](const auto& e) { return e.first.id == stamp.id; });
    // Entries stand in the order they were kept, so the oldest goes first.
    if (entries_.size() == kept) entries_.erase(entries_.begin());
    entries_.emplace_back(stamp, digest);
}

}  // namespace torva::nexory
