#include "common/packages/program_version.h"

#include "platform/base/little_endian.h"
#include "platform/files/files.h"

namespace torva::nexory::updates {
namespace {

// The block's key, compared as UTF-16LE against these 8-bit characters. It
// must never lie in the program as UTF-16 text itself, or every program
// would carry two blocks.
constexpr std::string_view versionKey = "VS_VERSION_INFO";
constexpr std::size_t minimumImage = 92;
constexpr std::uint32_t fixedInfoSignature = 0xFEEF04BDu;
constexpr std::uint64_t maximumProgramBytes = 268435456u;

std::uint16_t word(std::span<const std::uint8_t> b, std::size_t at) { return platform::readLe16(b.data() + at); }
std::uint32_t dword(std::span<const std::uint8_t> b, std::size_t at) { return platform::readLe32(b.data() + at); }

bool keyAt(std::span<const std::uint8_t> b, std::size_t k) {
    for (std::size_t i = 0; i < versionKey.size(); ++i)
        if (b[k + 2 * i] != static_cast<std::uint8_t>(versionKey[i]) || b[k + 2 * i + 1] != 0) return false;
    return true;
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
    if (image.size() < minimumImage) return std::nullopt;
    std::optional<std::size_t> found;
    for (std::size_t k = 6; k <= image.size() - 80; ++k) {
        if (!keyAt(image, k)) continue;
        if (found) return std::nullopt;
        found = k;
    }
    return found;
}

std::optional<ProgramVersion> versionFromImage(std::span<const std::uint8_t> image) {
    const auto k = versionKeyOffset(image);
    if (!k) return std::nullopt;
    if (word(image, *k - 4) != 52 || dword(image, *k + 34) != fixedInfoSignature) return std::nullopt;
    return ProgramVersion{word(image, *k + 44), word(image, *k + 42), word(image, *k + 48)};
}

std::optional<ProgramVersion> readFileVersion(std::string_view path) {
    auto file = platform::openFile(path, platform::accessRead, platform::shareAll, platform::Disposition::openExisting);
    if (!file) return std::nullopt;
    const auto info = file->info();
    if (!info || info->size == 0 || info->size > maximumProgramBytes) return std::nullopt;
    auto bytes = file->readAll(maximumProgramBytes);
    if (!bytes || bytes->size() != info->size) return std::nullopt;
    return versionFromImage(*bytes);
}

}  // namespace torva::nexory::updates
