#pragma once
// The digests of program files' signed bytes, each kept while its file
// stays as it was, as Windows keeps a file's code-integrity hash until the
// file changes. A signature check that finds its file here still checks the
// signature, its chain and the signer against the trust of that moment; it
// only does not read and hash the same bytes again.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/files/files.h"

namespace torva::nexory {

class SignedBytesMemory {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // The digest kept for the file as `info` describes it now.
    std::optional<Digest> find(const platform::FileInfo& info);
    // Keeps the digest of a file hashed since `hashedFrom`: only when the
    // file was last changed well before, as a file changed within the file
    // system clock's last tick may change again leaving its times as they
    // were.
    void keep(const platform::FileInfo& info, const Digest& digest, platform::FileTime hashedFrom);

private:
    // No write, rename over it or change of its attributes keeps all of
    // these, and nobody but the system sets the change time.
    struct Stamp {
        platform::FileId id;
        std::uint64_t size = 0;
        platform::FileTime written = 0;
        platform::FileTime changed = 0;
        bool operator==(const Stamp& other) const {
            return id == other.id && size == other.size && written == other.written && changed == other.changed;
        }
    };
    static Stamp stampOf(const platform::FileInfo& info);

    static constexpr platform::FileTime settleTime = 20000000;  // 2 s
    static constexpr std::size_t kept = 16;
    std::mutex mutex_;
    std::vector<std::pair<Stamp, Digest>> entries_;
};

}  // namespace torva::nexory
