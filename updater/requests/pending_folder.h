#pragma once
// The "pending" folder that users may add files to: held open for a pass,
// each request read and deleted through the one handle that was checked.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/files.h"

namespace torva::nexory::updates {

struct TakenFile {
    enum class State { absent, refused, read };
    State state = State::absent;
    std::vector<std::uint8_t> bytes;
    bool deleted = false;

    bool consumed() const { return state == State::read && deleted; }
};

class PendingFolder {
public:
    explicit PendingFolder(std::string path);

    bool usable() const { return usable_; }
    const std::string& path() const { return path_; }
    const std::string& finalPath() const { return finalPath_; }

    // Names of the files (not folders) in the folder, at most maxEntries.
    std::vector<std::string> list(std::size_t maxEntries) const;
    // Reads and deletes one named file of at most `limit` bytes.
    TakenFile take(const std::string& name, std::uint64_t limit);
    void close() { handle_.close(); }

private:
    std::string path_;
    std::string finalPath_;
    platform::File handle_;  // shares only reading: the folder cannot be renamed or removed meanwhile
    bool usable_ = false;
};

}  // namespace torva::nexory::updates
