#include "common/legacy/legacy_tables.h"

#include <algorithm>

#include "platform/base/win_path.h"

namespace torva::nexory::legacywin {

const LegacyProduct* productById(std::string_view id) noexcept {
    for (const auto& product : legacyProducts)
        if (product.id == id) return &product;
    return nullptr;
}

const LegacyFormat* formatRow(std::string_view id) noexcept {
    for (const auto& format : legacyFormats)
        if (format.id == id && !format.windowsExtension.empty()) return &format;
    return nullptr;
}

std::string fileNameFor(const LegacyProduct& product, const LegacyFormat& format) {
    return std::string(product.fileName) + std::string(format.windowsExtension);
}

std::string bundleBinaryPath(std::string_view bundle, const LegacyProduct& product, const LegacyFormat& format) {
    std::string_view arch;
    if (format.id == "vst3")
        arch = "x86_64-win";
    else if (format.id == "aax")
        arch = "x64";
    else
        return {};
    return platform::joinPath(platform::joinPath(platform::joinPath(bundle, "Contents"), arch),
                              fileNameFor(product, format));
}

bool isPlaceLabel(std::string_view label) noexcept {
    return std::find(placeLabels.begin(), placeLabels.end(), label) != placeLabels.end();
}

bool isKnownRelease(std::string_view productId, std::string_view formatId, std::string_view sha256) {
    if (sha256.size() != 64) return false;
    for (const auto& row : knownReleases())
        if (row.productId == productId && row.formatId == formatId && row.sha256 == sha256) return true;
    return false;
}

}  // namespace torva::nexory::legacywin
