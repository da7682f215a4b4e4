#include "platform/files/resource_section.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/little_endian.h"

namespace platform {
namespace {

constexpr std::size_t peSectionHeader = 40;
constexpr std::uint32_t peMaxSections = 96;  // the loader's own limit
constexpr std::size_t elfSectionHeader = 64;
constexpr std::uint32_t elfMaxSections = 65280;  // below SHN_LORESERVE
constexpr std::uint64_t elfMaxNames = 1u << 20;
constexpr std::uint32_t elfNoBits = 8;  // SHT_NOBITS: no bytes in the file
constexpr std::string_view resourceName = ".rsrc";

// The range clipped to the image; none when it starts outside or is empty.
std::optional<ImageRange> within(std::uint64_t offset, std::uint64_t size, std::uint64_t imageSize) {
    if (offset >= imageSize || size == 0) return std::nullopt;
    return ImageRange{offset, std::min(size, imageSize - offset)};
}

std::optional<ImageRange> peResources(const ImageReader& read, std::uint64_t imageSize) {
    std::array<std::uint8_t, 64> dos{};
    if (!readExactly(read, 0, dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    const std::uint64_t pe = readLe32(dos.data() + 0x3C);
    // Signature, file header, and the optional header up to its 16 data directories.
    std::array<std::uint8_t, 4 + 20 + 240> headers{};
    if (pe + 24 > imageSize) return std::nullopt;
    const std::size_t headerBytes = static_cast<std::size_t>(std::min<std::uint64_t>(headers.size(), imageSize - pe));
    if (!readExactly(read, pe, std::span(headers).first(headerBytes))) return std::nullopt;
    if (std::memcmp(headers.data(), "PE\0\0", 4) != 0) return std::nullopt;
    const std::uint32_t sections = readLe16(headers.data() + 6);
    const std::uint32_t optionalSize = readLe16(headers.data() + 20);
    if (sections == 0 || sections > peMaxSections) return std::nullopt;
    // The resource table's RVA: directory 2, after 96 (PE32) or 112 (PE32+) bytes of the optional header.
    std::uint32_t resourceRva = 0;
    const std::uint16_t magic = optionalSize >= 2 ? readLe16(headers.data() + 24) : 0;
    const std::size_t directories = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    if (directories != 0 && optionalSize >= directories + 3 * 8 && 24 + directories + 3 * 8 <= headerBytes) {
        const std::uint32_t count = readLe32(headers.data() + 24 + directories - 4);
        if (count > 2) resourceRva = readLe32(headers.data() + 24 + directories + 2 * 8);
    }
    std::vector<std::uint8_t> table(sections * peSectionHeader);
    if (!readExactly(read, pe + 24 + optionalSize, table)) return std::nullopt;
    std::optional<ImageRange> named;
    for (std::uint32_t i = 0; i < sections; ++i) {
        const std::uint8_t* s = table.data() + i * peSectionHeader;
        const std::uint32_t virtualSize = readLe32(s + 8);
        const std::uint32_t address = readLe32(s + 12);
        const std::uint32_t rawSize = readLe32(s + 16);
        const std::uint32_t rawOffset = readLe32(s + 20);
        const std::uint64_t extent = std::max(virtualSize, rawSize);
        if (resourceRva != 0 && resourceRva >= address && resourceRva < address + extent)
            return within(rawOffset, rawSize, imageSize);
        const std::string_view name(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), 8));
        if (name == resourceName && !named) named = within(rawOffset, rawSize, imageSize);
    }
    return resourceRva != 0 ? std::nullopt : named;
}

std::optional<ImageRange> elfResources(const ImageReader& read, std::uint64_t imageSize) {
    std::array<std::uint8_t, 64> header{};
    if (!readExactly(read, 0, header) || std::memcmp(header.data(), "\x7f" "ELF", 4) != 0) return std::nullopt;
    if (header[4] != 2 || header[5] != 1) return std::nullopt;  // 64-bit, little-endian
    const std::uint64_t tableAt = readLe64(header.data() + 0x28);
    const std::uint32_t entrySize = readLe16(header.data() + 0x3A);
    const std::uint32_t count = readLe16(header.data() + 0x3C);
    const std::uint32_t namesIndex = readLe16(header.data() + 0x3E);
    if (entrySize < elfSectionHeader || count == 0 || count > elfMaxSections || namesIndex >= count) return std::nullopt;
    if (tableAt >= imageSize || (imageSize - tableAt) / entrySize < count) return std::nullopt;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(count) * entrySize);
    if (!readExactly(read, tableAt, table)) return std::nullopt;
    const std::uint8_t* names = table.data() + static_cast<std::size_t>(namesIndex) * entrySize;
    const std::uint64_t namesAt = readLe64(names + 0x18);
    const std::uint64_t namesSize = readLe64(names + 0x20);
    if (namesSize == 0 || namesSize > elfMaxNames || namesAt >= imageSize || imageSize - namesAt < namesSize)
        return std::nullopt;
    std::vector<std::uint8_t> text(static_cast<std::size_t>(namesSize));
    if (!readExactly(read, namesAt, text)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* s = table.data() + static_cast<std::size_t>(i) * entrySize;
        const std::uint32_t nameAt = readLe32(s);
        if (nameAt + resourceName.size() >= text.size()) continue;
        const auto* name = reinterpret_cast<const char*>(text.data() + nameAt);
        if (std::string_view(name, strnlen(name, text.size() - nameAt)) != resourceName) continue;
        if (readLe32(s + 4) == elfNoBits) return std::nullopt;
        return within(readLe64(s + 0x18), readLe64(s + 0x20), imageSize);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImageRange> resourceSection(const ImageReader& read, std::uint64_t imageSize) {
    if (auto pe = peResources(read, imageSize)) return pe;
    return elfResources(read, imageSize);
}

ImageReader readerOf(std::span<const std::uint8_t> bytes) {
    return [bytes](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        if (offset >= bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(into.data(), bytes.data() + offset, n);
        return n;
    };
}

bool readExactly(const ImageReader& read, std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        const std::size_t got = read(offset + done, into.subspan(done));
        if (got == 0) return false;
        done += got;
    }
    return true;
}

}  // namespace platform
