#pragma once
// Version resources of files: GetFileVersionInfoSizeW, GetFileVersionInfoW
// and VerQueryValueW. A file's version resource is the first VS_VERSIONINFO
// block in its bytes (the layout Windows keeps in a PE image's resources:
// the fixed file information, then optional StringFileInfo and VarFileInfo
// children); the build gives each program one (cmake/version_resource.cpp.in).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

inline constexpr WinCode errorResourceDataNotFound = 1812;
inline constexpr WinCode errorResourceTypeNotFound = 1813;

// The whole block, wLength bytes. 1813 when the file holds none; the open
// errors of files.h when it cannot be read. Files above 256 MiB are looked
// at only up to that size.
Result<std::vector<std::uint8_t>> fileVersionInfo(std::string_view path);

// VerQueryValueW: "\" gives the VS_FIXEDFILEINFO (52 bytes),
// "\VarFileInfo\Translation" the language and code page pairs,
// "\StringFileInfo\040904b0\CompanyName" a text value as UTF-16LE bytes
// (its terminating NUL included when the file has one). Names of the path
// compare ignoring ASCII case. None when the block has no such value.
std::optional<std::span<const std::uint8_t>> verQueryValue(std::span<const std::uint8_t> block,
                                                           std::u16string_view subBlock);

}  // namespace platform
