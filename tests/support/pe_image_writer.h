#pragma once
// Builds small PE images for plug-in fixtures: a DOS header, the PE header,
// a section table and the sections' raw data, with the identity record of
// the maker's plug-in builds when asked.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct PeSection {
    std::string name;                 // up to 8 bytes, padded with zeros
    std::vector<std::uint8_t> data;   // the raw data, written as given
    std::optional<std::uint32_t> declaredRawSize;  // the size field; default data.size()
};

struct PeImage {
    std::uint16_t machine = 0x8664;
    std::uint16_t magic = 0x020B;
    std::vector<PeSection> sections;
};

std::vector<std::uint8_t> buildPeImage(const PeImage& image);

// The first bytes of a ".svtorva" section: magic, length field, text, then
// zeros up to blockSize. The length field defaults to the text's length.
std::vector<std::uint8_t> identityBlock(const std::string& recordText,
                                        std::optional<std::uint32_t> lengthField = std::nullopt,
                                        const std::string& magic = "SVTORVA1", std::size_t blockSize = 8192);

std::string identityJson(const std::string& productId, const std::string& version, const std::string& buildId,
                         const std::string& format);

// A PE32+ image with a code section and the identity section of the record.
std::vector<std::uint8_t> pluginImage(const std::string& productId, const std::string& version,
                                      const std::string& buildId, const std::string& format);

}  // namespace testing_support
