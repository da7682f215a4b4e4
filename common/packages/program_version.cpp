#include "common/packages/program_version.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/base/little_endian.h"
#include "platform/files/files.h"
#include "platform/files/resource_section.h"

namespace torva::nexory::updates {
namespace {

// The block's key, compared as UTF-16LE against these 8-bit characters. It
// must never lie in the program as UTF-16 text itself, or every program
// would carry two blocks.
constexpr std::string_view versionKey = "VS_VERSION_INFO";
constexpr std::size_t keyBytes = 2 * versionKey.size();
constexpr std::size_t keyBefore = 6;   // the block's header before its key
constexpr std::size_t keyAfter = 80;   // what is read after the key: the fixed information's version words
constexpr std::size_t minimumImage = 92;
constexpr std::uint32_t fixedInfoSignature = 0xFEEF04BDu;
constexpr std::uint64_t maximumProgramBytes = 268435456u;
constexpr std::size_t scanStarts = 1u << 20;  // key starts looked at per read

bool keyAt(const std::uint8_t* b) {
    for (std::size_t i = 0; i < versionKey.size(); ++i)
        if (b[2 * i] != static_cast<std::uint8_t>(versionKey[i]) || b[2 * i + 1] != 0) return false;
    return true;
}

// The one start of the key in [begin, end) that leaves room for the
// block's header before it and its fixed information after it; none when
// there is no such start or more than one. Read in blocks of 1 MiB.
std::optional<std::uint64_t> singleKeyIn(const platform::ImageReader& read, std::uint64_t begin, std::uint64_t end) {
    if (end < begin || end - begin < keyBefore + keyAfter) return std::nullopt;
    const std::uint64_t last = end - keyAfter;  // the last start looked at
    std::optional<std::uint64_t> found;
    std::vector<std::uint8_t> block;
    for (std::uint64_t at = begin + keyBefore; at <= last;) {
        const std::size_t starts = static_cast<std::size_t>(std::min<std::uint64_t>(scanStarts, last + 1 - at));
        block.resize(starts + keyBytes - 1);
        if (!platform::readExactly(read, at, block)) return std::nullopt;
        for (std::size_t i = 0; i < starts; ++i) {
            const void* hit = std::memchr(block.data() + i, versionKey[0], starts - i);
            if (hit == nullptr) break;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - block.data());
            if (!keyAt(block.data() + i)) continue;
            if (found) return std::nullopt;
            found = at + i;
        }
        at += starts;
    }
    return found;
}

// Where the image's one version key lies: looked for in its resource
// section when the image has one, else in all its bytes.
std::optional<std::uint64_t> versionKeyIn(const platform::ImageReader& read, std::uint64_t size) {
    if (size < minimumImage) return std::nullopt;
    const auto section = platform::resourceSection(read, size);
    const platform::ImageRange range = section.value_or(platform::ImageRange{0, size});
    return singleKeyIn(read, range.offset, range.offset + range.size);
}

// The file version of the block whose key lies at `k`.
std::optional<ProgramVersion> versionAt(const platform::ImageReader& read, std::uint64_t k) {
    std::array<std::uint8_t, 4 + 50> words{};  // from the value length at k - 4 to the patch word at k + 48
    if (!platform::readExactly(read, k - 4, words)) return std::nullopt;
    const auto word = [&](std::uint64_t at) { return platform::readLe16(words.data() + (at + 4 - k)); };
    if (word(k - 4) != 52 || platform::readLe32(words.data() + 38) != fixedInfoSignature) return std::nullopt;
    return ProgramVersion{word(k + 44), word(k + 42), word(k + 48)};
}

}  // namespace
bool isNewer(const ProgramVersion& a, const ProgramVersion& b) noexcept {
    if (a.major != b.major) return a.major > b.major;
    if (a.minor != b.minor) return a.minor > b.minor;
    return a.patch > b.patch;
}

std::string versionText(const ProgramVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::optional<ProgramVersion> parseAnnouncedVersion(std::span<const std::uint8_t> bytes) {
    return parseAnnouncedVersion(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<ProgramVersion> parseAnnouncedVersion(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    if (text.size() >= 2 && text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (text.empty()) return std::nullopt;

    std::uint32_t parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        const std::size_t start = at;
        std::uint64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
            if (value > 4294967295u) return std::nullopt;
            ++at;
        }
        if (at == start) return std::nullopt;
        if (at - start > 1 && text[start] == '0') return std::nullopt;
        parts[part] = static_cast<std::uint32_t>(value);
        if (at == text.size()) return ProgramVersion{parts[0], parts[1], parts[2]};
        if (text[at] != '.' || part == 2) return std::nullopt;
        ++at;
    }
    return std::nullopt;
}

std::optional<std::size_t> versionKeyOffset(std::span<const std::uint8_t> image) {
    const auto k = versionKeyIn(platform::readerOf(image), image.size());
    if (!k) return std::nullopt;
    return static_cast<std::size_t>(*k);
}

std::optional<ProgramVersion> versionFromImage(std::span<const std::uint8_t> image) {
    const auto read = platform::readerOf(image);
    const auto k = versionKeyIn(read, image.size());
    if (!k) return std::nullopt;
    return versionAt(read, *k);
}

std::optional<ProgramVersion> readFileVersion(std::string_view path) {
    auto file = platform::openFile(path, platform::accessRead, platform::shareAll, platform::Disposition::openExisting);
    if (!file) return std::nullopt;
    const auto info = file->info();
    if (!info || info->size == 0 || info->size > maximumProgramBytes) return std::nullopt;
    const platform::ImageReader read = [&file](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        const auto got = file->readAt(offset, into);
        return got ? *got : 0;
    };
    const auto k = versionKeyIn(read, info->size);
    if (!k) return std::nullopt;
    return versionAt(read, *k);
}

}  // namespace torva::nexory::updates
