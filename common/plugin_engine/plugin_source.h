#pragma once
// The bytes of one plug-in to install, held in memory or in an open file,
// and the staging copy "plugin-<stamp>.incoming" made of them in the program
// folder. A file is read once, in blocks: the copy and its SHA-256 are made
// in the same pass, so its size never sets the memory an install needs.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace torva::nexory::plugins {

class PluginSource {
public:
    // Bytes the caller keeps alive as long as the source.
    PluginSource(std::span<const std::uint8_t> bytes, std::string_view programFolder);
    // `size` bytes of an open file (read through positioned reads) that the
    // caller keeps open as long as the source.
    PluginSource(platform::File& file, std::uint64_t size, std::string_view programFolder);
    // Deletes the staging copy unless it was moved away.
    ~PluginSource();
    PluginSource(const PluginSource&) = delete;
    PluginSource& operator=(const PluginSource&) = delete;

    std::uint64_t size() const noexcept { return size_; }
    // The identity section's record text, none when there is none.
    std::optional<std::string> identityText();
    // SHA-256 of the bytes, 64 lower-case hex characters; empty when the
    // file could not be read whole. For a file, the staging copy is made on
    // the way (when it can be).
    const std::string& digest();
    // After digest(): the SHA-256 of the bytes a signature trailer at their
    // end covers, made in the same pass; null when they carry none (or could
    // not be read). The staging copy's signature is checked against it.
    const std::array<std::uint8_t, 32>* signedBytesDigest() const {
        return signedDigest_ ? &*signedDigest_ : nullptr;
    }
    // The staging copy's path, flushed to disk; empty when it could not be
    // written (nothing of it then remains).
    std::string staged();

private:
    bool copyFile();
    bool hashFileOnly();
    std::string failStaging();
    std::optional<std::uint64_t> signedLength();

    std::span<const std::uint8_t> bytes_;
    platform::File* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::string programFolder_;
    std::string staging_;   // path of the copy once written
    bool stagingTried_ = false;
    std::string digest_;
    bool digestTried_ = false;
    std::optional<std::array<std::uint8_t, 32>> signedDigest_;
};

}  // namespace torva::nexory::plugins
