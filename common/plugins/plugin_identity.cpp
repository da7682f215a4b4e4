#include "common/plugins/plugin_identity.h"
#include "platform/base/little_endian.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "common/base/json_reader.h"

namespace torva::nexory::plugins {
namespace {

constexpr std::uint32_t peHeaderLimit = 1048576;
constexpr std::size_t peHeaderBytes = 26;  // signature, file header up to the optional header's magic
constexpr std::uint16_t machineAmd64 = 0x8664;
constexpr std::uint16_t magicPe32Plus = 0x020B;
constexpr std::uint16_t sectionLimit = 96;
constexpr std::size_t sectionEntryBytes = 40;
constexpr std::array<char, 8> sectionName = {'.', 's', 'v', 't', 'o', 'r', 'v', 'a'};
constexpr std::string_view recordMagic = "SVTORVA1";

// Reads exactly `length` bytes at `offset` into `out`; false for anything less.
using ExactReader = std::function<bool(std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& out)>;

std::optional<std::string> readSection(const ExactReader& read) {
    std::vector<std::uint8_t> dos;
    if (!read(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    const std::uint32_t peOffset = platform::readLe32(dos.data() + 60);
    if (peOffset == 0 || peOffset > peHeaderLimit) return std::nullopt;

    std::vector<std::uint8_t> pe;
    if (!read(peOffset, peHeaderBytes, pe)) return std::nullopt;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return std::nullopt;
    if (platform::readLe16(pe.data() + 4) != machineAmd64 || platform::readLe16(pe.data() + 24) != magicPe32Plus)
        return std::nullopt;
    const std::uint16_t sections = platform::readLe16(pe.data() + 6);
    if (sections < 1 || sections > sectionLimit) return std::nullopt;

    const std::uint64_t tableOffset = std::uint64_t{peOffset} + 24 + platform::readLe16(pe.data() + 20);
    std::vector<std::uint8_t> table;
    if (!read(tableOffset, sections * sectionEntryBytes, table)) return std::nullopt;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < sections; ++i) {
        if (std::memcmp(table.data() + i * sectionEntryBytes, sectionName.data(), sectionName.size()) != 0) continue;
        if (found) return std::nullopt;  // a second section of the name: no identity at all
        found = i * sectionEntryBytes;
    }
    if (!found) return std::nullopt;
    if (platform::readLe32(table.data() + *found + 16) < identityBlockSize) return std::nullopt;

    std::vector<std::uint8_t> block;
    if (!read(platform::readLe32(table.data() + *found + 20), identityBlockSize, block)) return std::nullopt;
    if (std::memcmp(block.data(), recordMagic.data(), recordMagic.size()) != 0) return std::nullopt;
    const std::uint32_t length = platform::readLe32(block.data() + 8);
    if (length < 1 || length > identityRecordLimit) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(block.data() + 12), length);
}

bool isIdText(const std::string& text) {
    if (text.empty() || text.size() > 96) return false;
    const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(text.front())) return false;
    for (const char c : text)
        if (!alnum(c) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

std::string stringMember(const juce::var& object, const char* name) {
    const juce::var& value = object[name];
    return value.isString() ? value.toString().toStdString() : std::string();
}

}  // namespace

std::optional<std::string> readIdentitySection(std::span<const std::uint8_t> image) {
    return readSection([image](std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& out) {
        if (offset > image.size() || image.size() - offset < length) return false;
        out.assign(image.begin() + static_cast<std::ptrdiff_t>(offset),
                   image.begin() + static_cast<std::ptrdiff_t>(offset + length));
        return true;
    });
}

std::optional<std::string> readIdentitySectionFromFile(platform::File& file) {
    if (!file.isOpen()) return std::nullopt;
    return readSection([&file](std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& out) {
        out.assign(length, 0);
        const auto got = file.readAt(offset, out);
        return got.ok() && *got == length;
    });
}

std::optional<PluginIdentity> parseIdentityRecord(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const json::Parsed read = json::parseStrict(*text);
    if (!read.ok || read.value.getDynamicObject() == nullptr) return std::nullopt;
    const juce::var& parsed = read.value;
    PluginIdentity identity{stringMember(parsed, "productId"), stringMember(parsed, "version"),
                            stringMember(parsed, "buildId"), stringMember(parsed, "format")};
    if (!isIdText(identity.productId) || !isIdText(identity.version) || !isIdText(identity.buildId))
        return std::nullopt;
    return identity;
}

}  // namespace torva::nexory::plugins
