#include "agent/grants/internal/grant_check.h"

#include "common/base/version_text.h"

namespace torva::nexory {

bool matchesManifest(const updates::grant::Grant& grant, const InstallManifest& manifest) {
    if (!grant.isWellFormed()) return false;
    if (grant.kind != updates::grant::Kind::install) return true;
    if (!manifest.present) return false;
    if ((grant.older || grant.replace) && grant.archive.empty()) return false;
    if (!grant.archive.empty()) {
        const auto digest = manifest.digests.find(grant.format);
        return grant.build == manifest.buildId && grant.version == manifest.version &&
               digest != manifest.digests.end() && digest->second == grant.archive;
    }
    const auto order = plugins::compareVersionTexts(grant.version, manifest.version);
    return order.comparable && order.order <= 0;
}

}  // namespace torva::nexory
