#pragma once
// Seeded sequences of what a user does to the maker's plug-ins: installs,
// updates, moves, unticked formats, uninstalls, migrations of former
// editions and restores, over three products and three formats. A seed
// always gives the same steps, so a failing sequence replays from its seed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace install_sequence {

inline constexpr int productCount = 3;
inline constexpr int formatCount = 3;
// Store ids, names (their files' names too) and the formats of the
// former edition a migration finds.
inline constexpr std::array<const char*, productCount> productIds = {"sonwick", "calvenor", "quorvel"};
inline constexpr std::array<const char*, productCount> productNames = {"Sonwick", "Calvenor", "Quorvel"};
inline constexpr std::array<const char*, formatCount> formatIds = {"vst3", "clap", "vst2"};
inline const std::array<std::vector<int>, productCount> formerFormats = {{{0}, {1}, {0, 1}}};
// Versions the catalogue offers in turn; an update moves to the next one.
inline constexpr std::array<const char*, 3> versions = {"2.0.0", "2.1.0", "2.2.0"};
// Folder 0 is the format's usual folder; 1 and 2 are folders the user chose.
inline constexpr int folderCount = 3;

enum class Kind { install, update, moveTo, moveBack, untick, uninstall, migrate, restore };

struct Step {
    Kind kind = Kind::install;
    int product = -1;
    int format = -1;
    int folder = -1;
};

// The n-th chosen folder of a format (1 or 2), on the second drive.
std::string chosenFolder(int format, int folder);

// 8 to 12 steps, each one the user could take at that point.
std::vector<Step> planOf(std::uint64_t seed);

// "move vst3 to D:\Audio\VST3", "restore Sonwick", ...
std::string describe(const Step& step);

}  // namespace install_sequence
