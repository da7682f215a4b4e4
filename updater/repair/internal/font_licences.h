#pragma once
// The font licence files beside the programs: rewritten when they differ
// from the texts the updater carries, never through a link or a folder
// standing in their place.
#include <cstddef>
#include <string>
#include <string_view>

#include "updater/repair/internal/installation_data.h"

namespace torva::nexory::updates {

// "unchanged", "written-<n>", or the first of "refused" / "failed".
std::string repairFontLicences(std::string_view installFolder);
// "unchanged", "written", "refused" or "failed".
std::string replaceTextFile(std::string_view folder, const FontLicence& entry);
// The file holds exactly these bytes.
bool sameContent(std::string_view path, const unsigned char* bytes, std::size_t length);
// "removed" (also when nothing was there) or "failed".
std::string removeFontLicences(std::string_view installFolder);

}  // namespace torva::nexory::updates
