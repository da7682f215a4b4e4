#pragma once
// Windows' ordinal text comparison ignoring case (CompareStringOrdinal with
// bIgnoreCase): both texts go to UTF-16 and each code unit is compared after
// its simple upper-case mapping, so "É" equals "é" and "ß" only itself.
#include <string_view>

namespace platform {

// The UTF-8 texts are equal under that comparison. Texts that are not valid
// UTF-8 are equal only byte for byte.
bool equalsOrdinalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
