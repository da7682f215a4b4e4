#include "pe_image_writer.h"

#include <cstring>

#include "support/little_endian.h"

namespace testing_support {
namespace {

constexpr std::uint32_t peOffset = 64;
constexpr std::uint16_t optionalHeaderSize = 240;
constexpr std::uint32_t fileAlignment = 512;

std::uint32_t aligned(std::uint32_t v) { return (v + fileAlignment - 1) / fileAlignment * fileAlignment; }

}  // namespace

std::vector<std::uint8_t> buildPeImage(const PeImage& image) {
    const auto count = static_cast<std::uint32_t>(image.sections.size());
    const std::uint32_t tableOffset = peOffset + 24 + optionalHeaderSize;
    const std::uint32_t headersEnd = aligned(tableOffset + 40 * count);
    std::vector<std::uint8_t> out(headersEnd, 0);
    out[0] = 'M';
    out[1] = 'Z';
    put32(out, 60, peOffset);
    std::memcpy(out.data() + peOffset, "PE\0\0", 4);
    put16(out, peOffset + 4, image.machine);
    put16(out, peOffset + 6, static_cast<std::uint16_t>(count));
    put16(out, peOffset + 20, optionalHeaderSize);
    put16(out, peOffset + 22, 0x2022);  // executable, large addresses, DLL
    put16(out, peOffset + 24, image.magic);

    std::uint32_t rawOffset = headersEnd;
    std::uint32_t virtualAddress = 0x1000;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto& section = image.sections[i];
        const std::size_t entry = tableOffset + 40 * i;
        std::memcpy(out.data() + entry, section.name.data(), std::min<std::size_t>(8, section.name.size()));
        const auto size = static_cast<std::uint32_t>(section.data.size());
        put32(out, entry + 8, size);
        put32(out, entry + 12, virtualAddress);
        put32(out, entry + 16, section.declaredRawSize.value_or(size));
        put32(out, entry + 20, rawOffset);
        out.resize(rawOffset, 0);
        out.insert(out.end(), section.data.begin(), section.data.end());
        rawOffset = aligned(static_cast<std::uint32_t>(out.size()));
        virtualAddress += aligned(size == 0 ? 1 : size) + 0x1000;
    }
    out.resize(rawOffset, 0);
    return out;
}

std::vector<std::uint8_t> identityBlock(const std::string& recordText, std::optional<std::uint32_t> lengthField,
                                        const std::string& magic, std::size_t blockSize) {
    std::vector<std::uint8_t> block(std::max<std::size_t>(blockSize, 12 + recordText.size()), 0);
    std::memcpy(block.data(), magic.data(), std::min<std::size_t>(8, magic.size()));
    put32(block, 8, lengthField.value_or(static_cast<std::uint32_t>(recordText.size())));
    std::memcpy(block.data() + 12, recordText.data(), recordText.size());
    block.resize(blockSize);
    return block;
}

std::string identityJson(const std::string& productId, const std::string& version, const std::string& buildId,
                         const std::string& format) {
    return "{\"productId\":\"" + productId + "\",\"version\":\"" + version + "\",\"buildId\":\"" + buildId +
           "\",\"format\":\"" + format + "\"}";
}

std::vector<std::uint8_t> pluginImage(const std::string& productId, const std::string& version,
                                      const std::string& buildId, const std::string& format) {
    PeImage image;
    image.sections.push_back({".text", std::vector<std::uint8_t>(600, 0xC3), std::nullopt});
    image.sections.push_back({".svtorva", identityBlock(identityJson(productId, version, buildId, format)), std::nullopt});
    return buildPeImage(image);
}

}  // namespace testing_support
