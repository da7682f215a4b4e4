#pragma once
// The installation manifest of a catalogue product, which install grants are
// checked against.
#include <string>

#include "agent/service/agent_service_impl.h"
#include "agent/grants/install_manifest.h"

namespace torva::nexory {

// From the normal list (beta false) or the beta list of the service state;
// not present for a signed-out account, an unknown product or a product
// without an installation block.
InstallManifest installManifest(const AgentService::Impl& service, const std::string& productId, bool beta);

}  // namespace torva::nexory
