#pragma once
// The six typefaces the program carries: Archivo at five weights and its
// expanded ExtraBold, as TTF data with tabular digits.
#include <cstddef>

namespace torva::nexory::resources {

inline constexpr int typefaceCount = 6;

struct TypefaceData {
    const char* name;  // "Archivo SemiBold"
    const unsigned char* data;
    std::size_t size;
};

// Slots 0..5: Regular, Medium, SemiBold, Bold, ExtraBold, Expanded ExtraBold;
// any other slot gives an entry without data.
TypefaceData typeface(int slot);

}  // namespace torva::nexory::resources
