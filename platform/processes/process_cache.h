#pragma once
// Answers about live processes that cannot change while the process lives
// (its session, its account, its program), kept so that one question is not
// asked again. A process is known by its id, its creation time and the uid
// the caller saw it with: a reused id has another creation time, and a
// process that switched uids is asked about afresh.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "platform/files/files.h"

namespace platform {

struct ProcessKey {
    std::uint32_t pid = 0;
    FileTime creationTime = 0;  // 0: unknown, never kept
    std::uint32_t uid = 0;
    auto operator<=>(const ProcessKey&) const = default;
};

// Thread-safe. Holds at most `capacity` processes; when full, everything is
// forgotten at once (entries of ended processes can never match again, so
// nothing is lost but a few questions).
template <typename Facts>
class LiveProcessCache {
public:
    explicit LiveProcessCache(std::size_t capacity = 256) : capacity_(capacity) {}

    std::optional<Facts> find(const ProcessKey& key) const {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) return std::nullopt;
        return found->second;
    }

    void remember(const ProcessKey& key, Facts facts) {
        if (key.pid == 0 || key.creationTime == 0 || capacity_ == 0) return;
        std::lock_guard lock(mutex_);
        if (entries_.size() >= capacity_ && entries_.find(key) == entries_.end()) entries_.clear();
        entries_.insert_or_assign(key, std::move(facts));
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<ProcessKey, Facts> entries_;
};

}  // namespace platform
