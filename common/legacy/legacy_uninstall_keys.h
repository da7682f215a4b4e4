#pragma once
// The uninstall entries of the former setups, taken out of the registry into
// the legacy store ("programs-aside") and written back ("programs-restore").
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_step_result.h"

namespace torva::nexory::legacywin {

struct UninstallRoots {
    platform::reg::Root root = platform::reg::Root::localMachine;
    std::string path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // View 0 the 64-bit view, view 1 the 32-bit view.
    std::array<std::uint32_t, 2> views = {platform::reg::wow64Key64, platform::reg::wow64Key32};
};

struct UninstallKeyRow {
    std::string_view keyName;
    std::array<std::string_view, 2> products;  // an unused slot is empty
};

inline constexpr std::array<UninstallKeyRow, 7> formerUninstallKeys = {{
    {"Torva Sonwick_is1", {"sonwick", ""}},
    {"Torva Sonwick VST2_is1", {"sonwick", ""}},
    {"Torvane Sonwick AAX_is1", {"sonwick", ""}},
    {"Torva Calvenor_is1", {"calvenor", "quorvel"}},
    {"Torva Calvenor_beta_is1", {"calvenor-beta", ""}},
    {"Torvane Calvenor_beta AAX_is1", {"calvenor-beta", ""}},
    {"Torva Sonwick_beta_is1", {"sonwick-beta", ""}},
}};

bool namesOneOf(const UninstallKeyRow& row, std::string_view productId) noexcept;

// Limits of a key that may be saved.
inline constexpr std::uint32_t maxSavedValues = 256;
inline constexpr std::uint32_t maxSavedNameLength = 1024;   // UTF-16 units
inline constexpr std::uint32_t maxSavedDataLength = 65536;  // bytes

// The longest line a saved key file may need: the type, the name and the
// data at their limits in hex, two spaces; the reader takes one more.
inline constexpr std::size_t programsLineLimit = 10 + 1 + maxSavedNameLength * 4 + 1 + maxSavedDataLength * 2 + 1;

struct SavedValue {
    std::uint32_t type = 0;
    std::string name;                 // UTF-8, as the registry layer speaks
    std::vector<std::uint8_t> data;   // exactly as the registry returned it
    bool operator==(const SavedValue&) const = default;
};

struct ProgramsFile {
    int view = 0;
    std::vector<SavedValue> values;
};

std::string keyPath(const UninstallRoots& roots, std::string_view keyName);
bool keyExists(const UninstallRoots& roots, int view, std::string_view keyName);

// None when the key has sub-keys or passes one of the limits.
std::optional<std::vector<SavedValue>> readKeyValues(const platform::reg::Key& key);
std::string programsText(int view, const std::vector<SavedValue>& values);
std::optional<ProgramsFile> readProgramsFile(std::string_view file);
// "-" gives no bytes; else pairs of lower-case hex digits.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view text);

// "done", "occupied" (the key exists: left untouched) or "failed".
LegacyStepResult writeBackKey(const UninstallRoots& roots, std::string_view keyName, std::string_view file);

LegacyStepResult putAsideUninstallKey(std::string_view productId, const Places& places, const UninstallRoots& roots);
LegacyStepResult restoreUninstallKey(std::string_view productId, const Places& places, const UninstallRoots& roots);

}  // namespace torva::nexory::legacywin
