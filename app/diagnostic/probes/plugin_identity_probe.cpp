/*
 * Works out which product a plugin file or bundle is. The binary is located first and its version
 * resource read, then the JSON in its identity section is parsed and refines the result. The order
 * matters, since each later step may fail and leave the earlier facts standing. The read helpers
 * give other code exact-length access to an open file.
 */
#include <memory>

#include "app/diagnostic/probes/file_probes.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "common/base/json_reader.h"
#include "common/catalogue/catalogue_text.h"
#include "common/plugins/plugin_identity.h"

namespace torva::nexory::diagnostic::platform {
namespace {

// Where a bundle keeps its Windows binary, in the order looked at.
constexpr const char* bundleBinaryFolders[] = {"Contents\\x86_64-win", "Contents\\x64",    "Contents\\arm64ec-win",
                                               "Contents\\arm64-win",  "Contents\\x86-win", "Contents\\Win32"};

// Accepts 1 to 96 ASCII letters, digits, dots, underscores and hyphens, starting with a letter or
// digit: "synth-2.pro" passes, ".synth" does not.
bool validProductId(const std::string& id) {
    if (id.empty() || id.size() > 96) return false;
    const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(id.front())) return false;
    for (const char c : id)
        if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::string member(const juce::var& object, const char* name, int limit) {
    return jsonText(object, name, limit).toStdString();
}

// Cuts at the last dot, so "Synth.1.vst3" becomes "Synth.1". A name whose only dot comes first
// stays whole rather than becoming empty.
std::string withoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// A single read may return fewer bytes than asked for, so it repeats until the size is reached.
// Reaching the end of the file early gives false with the buffer possibly part filled; size 0
// succeeds without reading.
bool readAt(::platform::File& file, std::uint64_t offset, std::uint8_t* buffer, std::uint64_t size) {
    std::uint64_t got = 0;
    while (got < size) {
        const auto read = file.readAt(offset + got, std::span<std::uint8_t>(buffer + got, size - got));
        if (!read || *read == 0) return false;
        got += *read;
    }
    return true;
}

Reader readerOf(std::shared_ptr<::platform::File> file) {
    // The function owns a share of the file, which keeps it alive for as long as the reader
    // exists. A null or closed file makes each read return false.
    return [file = std::move(file)](std::uint64_t offset, std::uint8_t* buffer, std::uint64_t size) {
        return file && file->isOpen() && readAt(*file, offset, buffer, size);
    };
}

std::optional<std::string> identitySection(::platform::File& binary) {
    return plugins::readIdentitySectionFromFile(binary);
}

PluginIdentity pluginIdentity(const File& plugin) {
    PluginIdentity identity;
    File binary = plugin;
    if (plugin.isFolder()) {
        binary = File();
        for (const char* folder : bundleBinaryFolders) {
            // Inside a bundle the binary carries the bundle's own name, as in
            // Synth.vst3\Contents\x86_64-win\Synth.vst3. The first folder that has it wins.
            const File candidate = plugin.child(folder).child(plugin.name());
            if (candidate.isFile()) {
                binary = candidate;
                break;
            }
        }
        if (binary.isEmpty()) return identity;
    }
    identity.binary = binary.path();
    identity.name = withoutExtension(plugin.name());
    const VersionInfo version = versionInfo(binary.path());
    identity.version = version.version;
    identity.company = version.company;
    identity.found = true;

    auto opened = ::platform::openFile(binary.path(), ::platform::accessRead, ::platform::shareAll,
                                       ::platform::Disposition::openExisting);
    if (!opened) {
        // A binary that cannot be opened counts as not found, though its path, name and version
        // stay filled in.
        identity.found = false;
        return identity;
    }
    const auto text = identitySection(*opened);
    if (!text) return identity;
    const json::Parsed parsed = json::parseStrict(*text);
    if (!parsed.ok) return identity;
    const std::string productId = member(parsed.value, "productId", 64);
    // Without a valid product id none of the section's other fields are taken over; the plugin is
    // still found, with its version resource's facts.
    if (!validProductId(productId)) return identity;
    identity.productId = productId;
    identity.buildId = member(parsed.value, "buildId", 96);
    identity.environment = member(parsed.value, "environment", 32);
    identity.bundleIdentifier = member(parsed.value, "bundleIdentifier", 256);
    // The section's version takes precedence over the version resource, but an empty one does not
    // erase it.
    if (const std::string own = member(parsed.value, "version", 96); !own.empty()) identity.version = own;
    return identity;
}

}  // namespace torva::nexory::diagnostic::platform
