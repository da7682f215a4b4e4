#pragma once
// The maker's former per-product editions: their products, their formats
// (which together fix each former file's name), the known former releases
// and the labels of the folders where former copies may lie.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace torva::nexory::legacywin {

struct LegacyProduct {
    std::string_view id;
    std::string_view familyName;
    bool beta = false;
    std::string_view fileName;                   // the product's files, without extension
    std::array<std::string_view, 3> bundleIds;   // carried for the desktop application; unused slots empty
};

inline constexpr std::array<LegacyProduct, 5> legacyProducts = {{
    {"sonwick", "Sonwick", false, "Sonwick", {"store.torva.sonwick.final", "store.torva.sonwick", ""}},
    {"calvenor", "Calvenor", false, "Calvenor", {"com.torva.calvenor", "", ""}},
    {"quorvel", "Quorvel", false, "Quorvel", {"com.torva.quorvel", "", ""}},
    {"sonwick-beta", "Sonwick", true, "Sonwick_beta", {"com.torva.son-wick", "com.yourcompany.Sonwick_beta", ""}},
    {"calvenor-beta", "Calvenor", true, "Calvenor_beta", {"com.torva.calvenor.beta7", "", ""}},
}};

struct LegacyFormat {
    std::string_view id;
    std::string_view windowsExtension;  // empty: the format has no Windows copies
    bool mayBeBundle = false;           // a copy may be a bundle folder
};

// "au" is a former format without Windows copies: formatRow never finds it.
inline constexpr std::array<LegacyFormat, 5> legacyFormats = {{
    {"vst3", ".vst3", true},
    {"vst2", ".dll", false},
    {"clap", ".clap", false},
    {"aax", ".aaxplugin", true},
    {"au", "", false},
}};

// Exact, case-sensitive id; nullptr when unknown.
const LegacyProduct* productById(std::string_view id) noexcept;
// Only rows with a Windows extension are found.
const LegacyFormat* formatRow(std::string_view id) noexcept;

// "Sonwick.vst3", "Quorvel.dll", "Sonwick_beta.clap".
std::string fileNameFor(const LegacyProduct& product, const LegacyFormat& format);
// vst3: <bundle>\Contents\x86_64-win\<file name>; aax: <bundle>\Contents\x64\<file name>; else empty.
std::string bundleBinaryPath(std::string_view bundle, const LegacyProduct& product, const LegacyFormat& format);

// The folders where copies of a format may lie, in the order they are tried.
inline constexpr std::array<std::string_view, 6> placeLabels = {"usual",      "vstplugins", "commonvst2",
                                                                "steinbergvst2", "registered", "unused"};
bool isPlaceLabel(std::string_view label) noexcept;

struct KnownRelease {
    std::string_view productId;
    std::string_view formatId;  // "vst3", "vst2" or "clap": AAX releases are known by their signature
    std::string_view sha256;    // of the whole binary, 64 lower-case hex characters
    std::string_view version;
};

// The maker's published former binaries (legacy_known_releases.cpp).
std::span<const KnownRelease> knownReleases() noexcept;

// The default known-release lookup: exact comparison of all three, and a
// digest text of exactly 64 characters.
bool isKnownRelease(std::string_view productId, std::string_view formatId, std::string_view sha256);

}  // namespace torva::nexory::legacywin
