#include "agent/grants/install_manifests.h"

#include <algorithm>

namespace torva::nexory {

InstallManifest installManifest(const CatalogueState& catalogue, const AccountView& account,
                                const std::string& productId, bool beta) {
    InstallManifest manifest;
    if (account.present() && !account.signedIn()) return manifest;
    const auto& list = beta ? catalogue.betaList : catalogue.normalList;
    const auto entry = std::find_if(list.begin(), list.end(), [&](const CatalogueEntry& e) { return e.productId == productId; });
    if (entry == list.end()) return manifest;
    const juce::var installation = entry->product.getProperty("installation", {});
    if (!installation.isObject()) return manifest;
    const juce::var artifacts = installation.getProperty("artifacts", {});
    const std::string buildId = installation.getProperty("buildId", {}).toString().toStdString();
    const std::string version = installation.getProperty("version", {}).toString().toStdString();
    if (!artifacts.isArray() || buildId.empty() || version.empty()) return manifest;
    for (const auto& artifact : *artifacts.getArray())
        manifest.digests[artifact.getProperty("format", {}).toString().toStdString()] =
            artifact.getProperty("sha256", {}).toString().toStdString();
    manifest.buildId = buildId;
    manifest.version = version;
    manifest.present = true;
    return manifest;
}

}  // namespace torva::nexory
