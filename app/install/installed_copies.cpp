#include "app/install/installed_copies.h"
#include "common/base/utf8_text.h"

#include <mutex>

#include "app/install/plugin_placement.h"
#include "app/store/folders/folder_path.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_files.h"
#include "common/plugin_engine/plugin_places.h"
#include "common/signing/publisher_signature.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

constexpr std::size_t entriesPerFolder = 4000;
constexpr std::size_t checksKept = 512;

bool choosable(const plugins::PluginFormat& format) { return format.id != "aax"; }

// Whether the binary's signature fails (none, broken or untrusted; another
// publisher's valid signature is no damage). Each pass sees the same files:
// a verdict is kept while the file keeps its size and last write.
bool signatureBroken(const std::string& binary) {
    struct Kept {
        std::uint64_t size = 0;
        platform::FileTime written = 0;
        bool broken = false;
    };
    static std::mutex lock;
    static std::map<std::string, Kept> kept;
    const auto info = platform::fileInfo(binary);
    if (!info) return false;
    {
        const std::lock_guard guard(lock);
        if (const auto found = kept.find(binary);
            found != kept.end() && found->second.size == info->size && found->second.written == info->lastWriteTime)
            return found->second.broken;
    }
    const bool broken = verifyPublisherSignature(binary, nullptr, false, pinnedSigners) == signatureNotVerified;
    const std::lock_guard guard(lock);
    if (kept.size() >= checksKept) kept.clear();
    kept[binary] = {info->size, info->lastWriteTime, broken};
    return broken;
}

}  // namespace

std::vector<std::string> scanFormatFolders(const plugins::PluginFormat& format, const folders::Settings& settings) {
    std::vector<std::string> places;
    const std::string usual = plugins::usualFolders(format.id);
    if (!usual.empty()) places.push_back(usual);
    if (!choosable(format)) return places;
    for (const std::string& folder : folders::ownFolders(settings, format.id)) {
        if (!usual.empty() && FolderPath::sameFolder(folder, usual, true)) continue;
        if (isRealFolderChain(folder)) places.push_back(folder);
    }
    return places;
}

std::optional<std::string> installedPathsOf(const std::string& entry, const plugins::PluginFormat& format) {
    if (!format.isBundle())
        return platform::entryKind(entry) == platform::EntryKind::file ? std::optional(entry) : std::nullopt;
    if (platform::entryKind(entry) != platform::EntryKind::folder) return std::nullopt;
    std::string level = entry;
    for (const std::string& part : plugins::bundleSubfolderParts(format)) {
        level = platform::joinPath(level, part);
        // A link or mount point on the way is no bundle of ours.
        if (platform::entryKind(level) != platform::EntryKind::folder) return std::nullopt;
    }
    const std::string binary = platform::joinPath(level, platform::lastPart(entry));
    if (platform::entryKind(binary) != platform::EntryKind::file) return std::nullopt;
    return binary;
}

std::vector<ui::InstalledCopy> installedCopiesByFormat(const std::atomic<bool>* stop, const folders::Settings& settings) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    std::vector<ui::InstalledCopy> copies;
    for (const auto& format : plugins::pluginFormats) {
        for (const std::string& place : scanFormatFolders(format, settings)) {
            if (stopped()) return copies;
            const bool servicePlace = plugins::isProtectedPlace(place);
            const auto listed = platform::listFolder(place);
            if (!listed) continue;
            std::size_t looked = 0;
            for (const auto& entry : *listed) {
                if (++looked > entriesPerFolder || stopped()) break;
                if (!entry.name.ends_with(format.extension)) continue;
                const std::string path = platform::joinPath(place, entry.name);
                const auto binary = installedPathsOf(path, format);
                if (!binary) continue;
                const auto identity = plugins::identityOfFile(*binary);
                if (!identity || identity->format != format.displayName) continue;
                ui::InstalledCopy copy;
                copy.productId = juce::String(identity->productId);
                copy.buildId = juce::String(identity->buildId);
                copy.version = juce::String(identity->version);
                copy.format = juce::String(std::string(format.id));
                copy.path = lenientText(path);
                // Copies of the service's folders are placed there by the
                // updater for this system; those of the account by the account.
                copy.placed = true;
                copy.detail = servicePlace ? "computer" : "account";
                copy.damaged = signatureBroken(*binary);
                copies.push_back(std::move(copy));
            }
        }
    }
    return copies;
}

std::map<juce::String, std::string> placesByFormat(const folders::Settings& settings) {
    std::map<juce::String, std::string> byFolder;
    for (const auto& format : plugins::pluginFormats) {
        const juce::String id(std::string(format.id));
        std::string folder = plugins::usualFolders(format.id);
        if (choosable(format) && settings.enabled)
            if (const auto chosen = settings.folders.find(id);
                chosen != settings.folders.end() && chosen->second.isNotEmpty())
                folder = chosen->second.toStdString();
        byFolder[id] = folder;
    }
    return byFolder;
}

}  // namespace torva::nexory
