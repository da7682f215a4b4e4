#pragma once
// The processor architectures a program file is built for, read from its
// first headers: a PE file gives "x64", "x86", "arm64" or "other"; a Mach-O
// file one of "apple-silicon", "intel" or "other" per architecture it holds.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torva::nexory::diagnostic {

// Fills `buffer` with exactly `size` bytes read at `offset`; false when it
// cannot (a short read is a failure).
using Reader = std::function<bool(std::uint64_t offset, std::uint8_t* buffer, std::uint64_t size)>;

// Empty when the file is none of these or its headers cannot be read.
std::vector<std::string> binaryArchitectures(const Reader& read);

}  // namespace torva::nexory::diagnostic
