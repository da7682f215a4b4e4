#pragma once
// The service control manager's broker: serves one machine root until it is
// asked to shut down or its socket disappears (the root was removed). Run by
// the nexory-scm program; one per root, guarded by a lock file.
#include <filesystem>

#include "platform/services/service_manager.h"

namespace platform {

// Returns the program's exit code: 0 after a shutdown (or when another
// broker already serves the root), 1 when the root cannot be served.
int runServiceBroker(const std::filesystem::path& root, const BrokerOptions& options);

}  // namespace platform
