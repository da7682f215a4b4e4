#pragma once
// Where the maker's former editions lie on this computer: the places of
// each format, the copies recognised there, and the once-per-run report of
// copies seen but not recognised. Only reads the disk.
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/folders/folder_settings.h"
#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_tables.h"

namespace torva::nexory::migration {

// The places former copies are looked for: this computer's known folders
// (read afresh) and the running program's updates folder.
struct Roots {
    std::string updatesFolder;  // "<program folder>\Updates"; empty when unknown
    std::string localAppData;   // the account's Local AppData; empty: this account's
};

struct Copy {
    const legacywin::LegacyProduct* product = nullptr;
    const legacywin::LegacyFormat* format = nullptr;
    std::string folder;  // the place's folder, not the copy's own path
    juce::String kind;   // "computer", "user" or "chosen"
    juce::String version;

    std::string path() const;
};

// Local AppData\TORVA\Nexory\Removed\legacy, and Updates\removed\legacy.
std::string userStore(const Roots& roots);
std::string computerStore(const Roots& roots);

// Copies format by format (vst3, vst2, clap, aax), place by place, product
// by product.
std::vector<Copy> scan(const Roots& roots, const folders::Settings& settings);

// The file holding a copy's code: the copy itself when it is a plain file,
// else inside the vst3 or aax bundle; empty for other formats.
std::string binaryOf(const std::string& copyPath, const legacywin::LegacyProduct& product,
                     const legacywin::LegacyFormat& format);
// The product version of a plug-in file: its ProductVersion string when it
// is digits and dots, else the fixed product version "a.b.c"; empty when none.
juce::String fileVersion(const std::string& file);

// The verdict word of a copy the inspection answered 2 or 3 for; empty when
// the file is a current edition (nothing is reported then).
juce::String unrecognisedVerdict(const legacywin::LegacyProduct& product, const legacywin::LegacyFormat& format,
                                 const std::string& folder, int answer, const legacywin::Places& places);

}  // namespace torva::nexory::migration
