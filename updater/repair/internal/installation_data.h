#pragma once
// Data of the installation that the build compiles into the updater: the
// font licence texts that lie beside the programs and the maker's
// development host (cmake/InstallData.cmake makes both from build inputs).
#include <cstddef>

namespace torva::nexory::updates {

struct FontLicence {
    const char* fileName;
    const unsigned char* text;
    std::size_t length;
};

inline constexpr std::size_t fontLicenceCount = 2;
extern const FontLicence fontLicenceFiles[fontLicenceCount];

// Lower case, 20 characters.
extern const char developmentHostName[];

}  // namespace torva::nexory::updates
