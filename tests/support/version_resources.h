#pragma once
// Version resources as Windows resource compilers lay them out: the fixed
// file information, then a StringFileInfo table and the VarFileInfo
// translation (the build's own programs carry the fixed part only).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One table of strings for language 0x0409 and code page 1200 ("040904b0").
std::vector<std::uint8_t> versionBlockWithStrings(std::uint16_t major, std::uint16_t minor, std::uint16_t patch,
                                                  std::uint16_t build, const std::u16string& company,
                                                  const std::u16string& product);

// A released plug-in's block: the file and product versions in the fixed
// part, and the given strings (such as "ProductVersion") in the table
// "040904b0".
std::vector<std::uint8_t> releaseVersionBlock(std::uint16_t major, std::uint16_t minor, std::uint16_t patch,
                                              std::uint16_t build,
                                              const std::vector<std::pair<std::u16string, std::u16string>>& strings);

}  // namespace testing_support
