#pragma once
// Where a program image keeps its resources, as the loader finds them: the
// section a PE image's resource data directory points into (the ".rsrc"
// section by name when the directory is empty), or the ".rsrc" section of a
// 64-bit ELF program, where the programs of this stand-in keep their version
// block (cmake/version_resource.cpp.in). Only headers are read, whatever
// the image's size.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace platform {

// Reads up to `into.size()` bytes at `offset`; the count read (0 at the end
// or on failure).
using ImageReader = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// A byte range of the image: [offset, offset + size), within the image.
struct ImageRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The resource section of an image of `imageSize` bytes; none for an image
// that is neither form, has no such section, or whose headers do not fit
// the image.
std::optional<ImageRange> resourceSection(const ImageReader& read, std::uint64_t imageSize);

// The reader of bytes held in memory.
ImageReader readerOf(std::span<const std::uint8_t> bytes);
// Fills `into` from `offset`, reading again after a short read; false when
// the image ends first.
bool readExactly(const ImageReader& read, std::uint64_t offset, std::span<std::uint8_t> into);

}  // namespace platform
