#pragma once
// Reading plug-in binaries that lie in a place: opened without following a
// link, identity read through the handle, signature checked on it.
#include <optional>
#include <string_view>
#include <utility>

#include "common/plugin_engine/plugin_engine.h"
#include "common/plugins/plugin_identity.h"
#include "platform/files/files.h"
#include "platform/base/result.h"

namespace torva::nexory::plugins {

// Read access, others may only read, a disk file; a sharing violation is
// tried 4 times in all, 50 ms apart (the seams' wait).
platform::Result<platform::File> openPluginForRead(std::string_view path, const EngineSeams& seams);

// Opens sharing read and delete, reads and parses, closes.
std::optional<PluginIdentity> identityOfFile(std::string_view path);
// None for a missing or closed handle.
std::optional<PluginIdentity> identityOfHandle(platform::File* file);

struct IdentityAndSignature {
    PluginIdentity identity;
    bool signedByMaker = false;
};
// None when the file cannot be opened or carries no identity; otherwise the
// maker's signature is checked on the open handle (cached revocation only).
std::optional<IdentityAndSignature> identityAndSignature(std::string_view path, const EngineSeams& seams);

}  // namespace torva::nexory::plugins
