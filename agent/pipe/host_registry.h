#pragma once
// The plug-in host processes that have spoken to the agent: process id to
// creation time, kept in the file "hosts", so that a process id the system
// later gives to another program is never taken for the host.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace torva::nexory {

class HostRegistry {
public:
    static constexpr std::size_t maxEntries = 256;
    static constexpr std::uint64_t maxFileSize = 65536;

    // Process id to creation time: 0 when no such process runs, all ones when
    // it cannot tell.
    using CreationTime = std::function<std::uint64_t(std::uint32_t)>;

    // An empty path keeps everything in memory. Reads and prunes the file.
    HostRegistry(std::string filePath, CreationTime creationTime);

    // Records one host process; a creation time of 0 is asked for.
    void registerHost(std::uint32_t processId, std::uint64_t creationTime);
    // The number of registered hosts still running.
    std::uint64_t liveHostCount();

    // A seam only tests use: the registry's entries.
    std::map<std::uint32_t, std::uint64_t> entries() const;

private:
    void load();
    bool prune();  // caller holds the lock (or is the constructor)
    void save();   // caller holds the lock (or is the constructor)

    std::string filePath_;
    CreationTime creationTime_;
    std::map<std::uint32_t, std::uint64_t> entries_;
    mutable std::mutex mutex_;
};

}  // namespace torva::nexory
