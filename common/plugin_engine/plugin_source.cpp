#include "common/plugin_engine/plugin_source.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "common/base/sha256_hex.h"
#include "common/plugins/plugin_identity.h"
#include "platform/base/win_path.h"
#include "platform/signing/signature_trailer.h"
#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory::plugins {
namespace {

constexpr std::size_t blockSize = 1048576;

// One block buffer, wiped when released: it held the user's file.
struct Block {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(blockSize);
    ~Block() { sodium_memzero(bytes.data(), bytes.size()); }
};

// The SHA-256 of all the bytes fed and, in the same pass, of their first
// `part` bytes (what a signature trailer covers).
class SplitDigest {
public:
    explicit SplitDigest(std::optional<std::uint64_t> part) : part_(part) {}
    void update(std::span<const std::uint8_t> piece) {
        if (part_ && !partDigest_ && fed_ + piece.size() >= *part_) {
            const auto head = static_cast<std::size_t>(*part_ - fed_);
            hash_.update(piece.first(head));
            partDigest_ = hash_.duplicate().finish();
            hash_.update(piece.subspan(head));
        } else {
            hash_.update(piece);
        }
        fed_ += piece.size();
    }
    std::string finishHex() { return hash_.finishHex(); }
    const std::optional<std::array<std::uint8_t, 32>>& partDigest() const { return partDigest_; }

private:
    std::optional<std::uint64_t> part_;
    std::uint64_t fed_ = 0;
    Sha256 hash_;
    std::optional<std::array<std::uint8_t, 32>> partDigest_;
};

// Reads exactly `buffer.size()` bytes at `offset`.
bool readExactly(platform::File& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        auto n = file.readAt(offset + done, buffer.subspan(done));
        if (!n || *n == 0) return false;
        done += *n;
    }
    return true;
}

}  // namespace

PluginSource::PluginSource(std::span<const std::uint8_t> bytes, std::string_view programFolder)
    : bytes_(bytes), size_(bytes.size()), programFolder_(programFolder) {}

PluginSource::PluginSource(platform::File& file, std::uint64_t size, std::string_view programFolder)
    : file_(&file), size_(size), programFolder_(programFolder) {}

PluginSource::~PluginSource() {
    if (!staging_.empty() && platform::entryKind(staging_) == platform::EntryKind::file)
        (void)platform::deleteFile(staging_);
}

std::optional<std::string> PluginSource::identityText() {
    return file_ != nullptr ? readIdentitySectionFromFile(*file_) : readIdentitySection(bytes_);
}

std::optional<std::uint64_t> PluginSource::signedLength() {
    if (size_ < platform::signatureFooterSize) return std::nullopt;
    std::array<std::uint8_t, platform::signatureFooterSize> footer{};
    if (file_ == nullptr)
        std::copy(bytes_.end() - static_cast<std::ptrdiff_t>(footer.size()), bytes_.end(), footer.begin());
    else if (!readExactly(*file_, size_ - footer.size(), footer))
        return std::nullopt;
    const auto place = platform::parseSignatureFooter(footer, size_);
    if (!place) return std::nullopt;
    return place->signedLength;
}

const std::string& PluginSource::digest() {
    if (digestTried_) return digest_;
    digestTried_ = true;
    if (file_ == nullptr) {
        SplitDigest hash(signedLength());
        for (std::size_t at = 0; at < bytes_.size(); at += blockSize)
            hash.update(bytes_.subspan(at, std::min(blockSize, bytes_.size() - at)));
        digest_ = hash.finishHex();
        signedDigest_ = hash.partDigest();
    } else if (!copyFile()) {
        // No copy could be written: the bytes are still hashed, the copy is refused later.
        if (!hashFileOnly()) digest_.clear();
    }
    return digest_;
}

std::string PluginSource::staged() {
    if (stagingTried_) return staging_;
    if (file_ != nullptr) {
        (void)digest();  // copies on the way
        return staging_;
    }
    stagingTried_ = true;
    const std::string path = platform::joinPath(programFolder_, "plugin-" + uniqueStamp() + ".incoming");
    auto file = platform::openFile(path, platform::accessWrite, platform::shareNone, platform::Disposition::createAlways);
    if (!file) return {};
    staging_ = path;  // ours to delete from here on
    for (std::size_t at = 0; at < bytes_.size(); at += blockSize) {
        const auto piece = bytes_.subspan(at, std::min(blockSize, bytes_.size() - at));
        if (file->write(piece) != platform::winerr::success) return failStaging();
    }
    if (bytes_.empty() || file->flush() != platform::winerr::success) return failStaging();
    return staging_;
}

std::string PluginSource::failStaging() {
    (void)platform::deleteFile(staging_);
    staging_.clear();
    return {};
}

// The copy and the digest in one pass over the file.
bool PluginSource::copyFile() {
    stagingTried_ = true;
    const std::string path = platform::joinPath(programFolder_, "plugin-" + uniqueStamp() + ".incoming");
    auto out = platform::openFile(path, platform::accessWrite, platform::shareNone, platform::Disposition::createAlways);
    if (!out) return false;
    staging_ = path;
    Block block;
    SplitDigest hash(signedLength());
    bool read = size_ > 0;
    bool written = read;
    for (std::uint64_t at = 0; read && at < size_;) {
        const auto piece = std::span(block.bytes).first(static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, size_ - at)));
        read = readExactly(*file_, at, piece);
        if (!read) break;
        hash.update(piece);
        written = written && out->write(piece) == platform::winerr::success;
        at += piece.size();
    }
    const std::string hex = hash.finishHex();
    if (read) {
        digest_ = hex;
        signedDigest_ = hash.partDigest();
    }
    if (!read || !written || out->flush() != platform::winerr::success) {
        out->close();
        (void)failStaging();
        return read;  // a copy that could not be written still leaves its digest
    }
    return true;
}

bool PluginSource::hashFileOnly() {
    if (!digest_.empty()) return true;
    Block block;
    SplitDigest hash(signedLength());
    for (std::uint64_t at = 0; at < size_;) {
        const auto piece = std::span(block.bytes).first(static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, size_ - at)));
        if (!readExactly(*file_, at, piece)) {
            (void)hash.finishHex();
            return false;
        }
        hash.update(piece);
        at += piece.size();
    }
    digest_ = hash.finishHex();
    signedDigest_ = hash.partDigest();
    return size_ > 0;
}

}  // namespace torva::nexory::plugins
