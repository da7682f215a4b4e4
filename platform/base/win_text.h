#pragma once
// Windows' ordinal text comparison ignoring case (CompareStringOrdinal with
// bIgnoreCase): both texts go to UTF-16 and each code unit is compared after
// its simple upper-case mapping, so "É" equals "é" and "ß" only itself.
//
// `equalsOrdinalIgnoringCase` plays `CompareStringOrdinal` with `bIgnoreCase`:
// the UTF-8 texts as UTF-16 code units, each compared after its simple
// upper-case mapping (the host's `C.UTF-8` character table), surrogates
// unchanged; invalid UTF-8 equals only the same bytes. File names still fold
// ASCII only (win_path.h).
#include <string_view>

namespace platform {

// The UTF-8 texts are equal under that comparison. Texts that are not valid
// UTF-8 are equal only byte for byte.
bool equalsOrdinalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
