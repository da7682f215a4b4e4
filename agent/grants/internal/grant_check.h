#pragma once
// The agent's check of an install grant against a product's installation
// manifest, before it writes the grant.
#include "agent/grants/install_manifest.h"
#include "common/grants/grant.h"

namespace torva::nexory {

// Remove and legacy grants match anything; an install grant must match the
// manifest's build, version and archive digest or, without an archive
// digest, ask for a version not above the manifest's. A grant that is not
// well-formed matches nothing.
bool matchesManifest(const updates::grant::Grant& grant, const InstallManifest& manifest);

}  // namespace torva::nexory
