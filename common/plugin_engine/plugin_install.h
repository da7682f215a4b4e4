#pragma once
// Installing one plug-in file under its grant: checks the bytes against the
// grant, stages a signed copy, judges what lies at the target and places it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/plugins/plugin_format.h"
#include "common/plugins/plugin_identity.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_source.h"
#include "common/grants/grant.h"

namespace torva::nexory::plugins {

namespace grant = updates::grant;

inline constexpr std::size_t pluginBytesLimit = 134217728;  // 128 MiB

struct InstallOptions {
    PlaceMode mode = PlaceMode::service;
    // Used instead of the grant's options when there is no grant (user mode only).
    bool fallbackOlder = false;
    bool fallbackReplace = false;
};

// Installs into the usual folder of the format.
std::string installPluginRequest(const PluginFormat& format, std::string_view fileName,
                                 std::span<const std::uint8_t> bytes, std::string_view programFolder,
                                 const InstallOptions& options, const grant::Grant* grant,
                                 const EngineSeams& seams);

// The same from a source (a file streamed in blocks), whose staging copy
// and digest may already have been made for the grant lookup.
std::string installPluginRequest(const PluginFormat& format, std::string_view fileName, PluginSource& source,
                                 const InstallOptions& options, const grant::Grant* grant, const EngineSeams& seams);

// The answer text: "installed <productId> <version>" or "rejected <word>".
std::string installPlugin(const PluginFormat& format, std::string_view place, std::string_view fileName,
                          std::span<const std::uint8_t> bytes, std::string_view programFolder,
                          const InstallOptions& options, const grant::Grant* grant, const EngineSeams& seams);
std::string installPlugin(const PluginFormat& format, std::string_view place, std::string_view fileName,
                          PluginSource& source, const InstallOptions& options, const grant::Grant* grant,
                          const EngineSeams& seams);

// Whether an install grant is the one written for these plug-in bytes: its
// kind, format and name, and the product, build and version of the bytes'
// identity and their SHA-256 (64 lower-case hexadecimal characters).
bool grantFitsPlugin(const grant::Grant& grant, const PluginFormat& format, std::string_view fileName,
                     const PluginIdentity& identity, std::string_view binaryDigest);

// Another copy of the product and format in the place, above the new version
// or not comparable with it.
bool newerCopyElsewhere(const PluginFormat& format, std::string_view place, const PluginIdentity& identity,
                        std::string_view target);

}  // namespace torva::nexory::plugins
