#include "platform/files/version_resource.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/files/files.h"
#include "platform/files/resource_section.h"

namespace platform {
namespace {

constexpr std::uint64_t maxScannedBytes = 256ull << 20;
constexpr std::size_t chunkBytes = 1u << 20;
constexpr std::size_t headerBytes = 6;
constexpr std::size_t keyUnits = 16;  // "VS_VERSION_INFO" and its NUL
constexpr std::size_t fixedInfoOffset = 40;
constexpr std::size_t fixedInfoBytes = 52;
constexpr std::uint32_t fixedInfoSignature = 0xFEEF04BDu;

std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t dword(std::span<const std::uint8_t> bytes, std::size_t at) {
    return word(bytes, at) | (static_cast<std::uint32_t>(word(bytes, at + 2)) << 16);
}

std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// The key as it stands in the block, UTF-16LE with its NUL, compared
// against these 8-bit characters: a UTF-16 copy of it in this program would
// be a second version block of every program that links it.
bool isRootKeyAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    constexpr std::string_view text = "VS_VERSION_INFO";
    if (at + keyUnits * 2 > bytes.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (bytes[at + 2 * i] != static_cast<std::uint8_t>(text[i]) || bytes[at + 2 * i + 1] != 0) return false;
    return bytes[at + 2 * text.size()] == 0 && bytes[at + 2 * text.size() + 1] == 0;
}

// A header before the key that can start a block: its length covers the
// fixed part, and a fixed file information carries its signature.
std::optional<std::size_t> blockLength(std::span<const std::uint8_t> bytes, std::size_t start) {
    if (start + fixedInfoOffset > bytes.size()) return std::nullopt;
    const std::size_t length = word(bytes, start);
    const std::size_t valueLength = word(bytes, start + 2);
    const std::size_t type = word(bytes, start + 4);
    if (type != 0 || (valueLength != 0 && valueLength != fixedInfoBytes)) return std::nullopt;
    if (length < fixedInfoOffset + valueLength) return std::nullopt;
    if (valueLength != 0) {
        if (start + fixedInfoOffset + 4 > bytes.size()) return std::nullopt;
        if (dword(bytes, start + fixedInfoOffset) != fixedInfoSignature) return std::nullopt;
    }
    return length;
}

struct Node {
    std::size_t start = 0;
    std::size_t end = 0;  // start + wLength, within the block
    std::u16string key;
    std::size_t valueStart = 0;
    std::size_t valueBytes = 0;
    std::size_t childrenStart = 0;
};

std::optional<Node> readNode(std::span<const std::uint8_t> block, std::size_t start, std::size_t limit) {
    if (start + headerBytes > limit) return std::nullopt;
    Node node;
    node.start = start;
    const std::size_t length = word(block, start);
    if (length < headerBytes || start + length > limit) return std::nullopt;
    node.end = start + length;
    const std::size_t valueLength = word(block, start + 2);
    const bool text = word(block, start + 4) == 1;
    std::size_t at = start + headerBytes;
    for (;;) {
        if (at + 2 > node.end) return std::nullopt;
        const char16_t unit = static_cast<char16_t>(word(block, at));
        at += 2;
        if (unit == 0) break;
        node.key.push_back(unit);
    }
    node.valueStart = align4(at);
    node.valueBytes = text ? valueLength * 2 : valueLength;
    if (node.valueStart + node.valueBytes > node.end) {
        if (node.valueBytes != 0) return std::nullopt;
        node.valueStart = node.end;
    }
    node.childrenStart = align4(node.valueStart + node.valueBytes);
    return node;
}

char16_t lowerUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerUnit(a[i]) != lowerUnit(b[i])) return false;
    return true;
}

std::optional<Node> findChild(std::span<const std::uint8_t> block, const Node& parent, std::u16string_view name) {
    std::size_t at = parent.childrenStart;
    while (at + headerBytes <= parent.end) {
        const auto child = readNode(block, at, parent.end);
        if (!child) return std::nullopt;
        if (sameName(child->key, name)) return child;
        at = align4(child->end);
    }
    return std::nullopt;
}

}  // namespace

namespace {

// The first block whose key lies in [begin, end) of the file, read in
// chunks; none when there is none (or the file cannot be read).
std::optional<std::vector<std::uint8_t>> firstBlockIn(File& file, std::uint64_t begin, std::uint64_t end) {
    std::vector<std::uint8_t> chunk;
    // Chunks overlap by the fixed part of a block, so a block that straddles
    // two chunks is seen whole in the second.
    for (std::uint64_t offset = begin; offset < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, end - offset));
        chunk.resize(want);
        const auto got = file.readAt(offset, chunk);
        if (!got) return std::nullopt;
        chunk.resize(*got);
        if (chunk.empty()) break;
        auto from = chunk.begin();
        while (true) {
            const auto hit = std::find(from, chunk.end(), std::uint8_t{'V'});
            if (hit == chunk.end()) break;
            const std::size_t keyAt = static_cast<std::size_t>(hit - chunk.begin());
            from = hit + 1;
            if (!isRootKeyAt(chunk, keyAt)) continue;
            if (keyAt < headerBytes) continue;
            const std::size_t start = keyAt - headerBytes;
            const auto length = blockLength(chunk, start);
            if (!length) continue;
            std::vector<std::uint8_t> block(*length);
            const auto read = file.readAt(offset + start, block);
            if (!read || *read != block.size()) continue;
            return block;
        }
        if (chunk.size() < want || offset + chunk.size() >= end) break;
        offset += chunk.size() - (fixedInfoOffset + fixedInfoBytes);
    }
    return std::nullopt;
}

}  // namespace

Result<std::vector<std::uint8_t>> fileVersionInfo(std::string_view path) {
    auto file = openFile(path, accessRead, shareRead | shareWrite, Disposition::openExisting);
    if (!file) return Result<std::vector<std::uint8_t>>::failure(file.error());
    const auto info = file->info();
    if (!info) return Result<std::vector<std::uint8_t>>::failure(info.error());
    const std::uint64_t size = std::min<std::uint64_t>(info->size, maxScannedBytes);
    // Where the loader keeps it first: the resource section, when the image has one.
    const ImageReader read = [&file](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        const auto got = file->readAt(offset, into);
        return got ? *got : 0;
    };
    if (const auto section = resourceSection(read, size))
        if (auto block = firstBlockIn(*file, section->offset, section->offset + section->size)) return std::move(*block);
    if (auto block = firstBlockIn(*file, 0, size)) return std::move(*block);
    return Result<std::vector<std::uint8_t>>::failure(errorResourceTypeNotFound);
}

std::optional<std::span<const std::uint8_t>> verQueryValue(std::span<const std::uint8_t> block,
                                                           std::u16string_view subBlock) {
    auto node = readNode(block, 0, block.size());
    if (!node) return std::nullopt;
    std::size_t at = 0;
    while (at < subBlock.size()) {
        while (at < subBlock.size() && subBlock[at] == u'\\') ++at;
        if (at >= subBlock.size()) break;
        std::size_t end = subBlock.find(u'\\', at);
        if (end == std::u16string_view::npos) end = subBlock.size();
        node = findChild(block, *node, subBlock.substr(at, end - at));
        if (!node) return std::nullopt;
        at = end;
    }
    if (node->valueBytes == 0) return std::nullopt;
    return block.subspan(node->valueStart, node->valueBytes);
}

}  // namespace platform
