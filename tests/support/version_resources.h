#pragma once
// Version resources as Windows resource compilers lay them out: the fixed
// file information, then a StringFileInfo table and the VarFileInfo
// translation (the build's own programs carry the fixed part only).
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One table of strings for language 0x0409 and code page 1200 ("040904b0").
std::vector<std::uint8_t> versionBlockWithStrings(std::uint16_t major, std::uint16_t minor, std::uint16_t patch,
                                                  std::uint16_t build, const std::u16string& company,
                                                  const std::u16string& product);

}  // namespace testing_support
