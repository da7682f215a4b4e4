#include "common/legacy/legacy_probes.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/base/sha256_hex.h"
#include "platform/base/little_endian.h"
#include "platform/base/win_path.h"
#include "platform/security/file_security.h"

namespace torva::nexory::legacywin {
namespace {

constexpr std::uint64_t shaFileLimit = 536870912;
constexpr std::size_t shaPiece = 1048576;
constexpr std::uint32_t headerOffsetLimit = 1048576;

std::vector<std::string_view> rawComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool isPlainFolderKind(std::string_view path) { return platform::entryKind(path) == platform::EntryKind::folder; }

std::mutex& clockMutex() {
    static std::mutex m;
    return m;
}
LegacyClock& clockHook() {
    static LegacyClock clock;
    return clock;
}

}  // namespace

bool isPlainFolder(std::string_view path) {
    const auto parts = rawComponents(path);
    if (parts.empty()) return false;
    const std::string_view root = parts.front();
    if (root.size() != 2 || root[1] != ':' || !std::isalpha(static_cast<unsigned char>(root[0]))) return false;
    if (parts.size() < 2) return false;  // "C:" alone is relative to a current folder
    std::string current(root);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto part = parts[i];
        if (part == "." || part == "..") return false;
        if (part.empty()) {
            // A trailing separator, as in "C:\" or "C:\VST3\"; never one in the middle.
            if (i + 1 == parts.size()) break;
            return false;
        }
        current = platform::joinPath(current, part);
        if (!isPlainFolderKind(current)) return false;
    }
    return isPlainFolderKind(current.size() == 2 ? current + "\\" : current);
}

bool isPlainTree(std::string_view folder, const Places& places, std::size_t& budget, int depth) {
    if (depth > bundleDepthLimit) return false;
    if (!isPlainFolderKind(folder)) return false;
    if (places.mode == serviceView && !places.isProtected(folder)) return false;
    for (const auto& entry : listEntries(folder, budget + 1)) {
        if (budget == 0) return false;
        if (entry.kind == platform::EntryKind::symbolicLink || entry.kind == platform::EntryKind::mountPoint)
            return false;
        --budget;
        if (entry.kind == platform::EntryKind::folder &&
            !isPlainTree(platform::joinPath(folder, entry.name), places, budget, depth + 1))
            return false;
    }
    return true;
}

std::vector<platform::FolderEntry> listEntries(std::string_view folder, std::size_t n) {
    auto listed = platform::listFolder(folder);
    if (!listed) return {};
    auto entries = std::move(*listed);
    if (entries.size() > n) entries.resize(n);
    return entries;
}

int exactNameState(std::string_view folder, std::string_view name) {
    if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return nameAbsent;
    auto listed = platform::listFolder(folder, name);
    if (!listed || listed->empty()) return nameAbsent;
    const auto exact = std::find_if(listed->begin(), listed->end(),
                                    [&](const platform::FolderEntry& e) { return e.name == name; });
    if (exact == listed->end()) return nameSpelledOtherwise;
    switch (exact->kind) {
        case platform::EntryKind::symbolicLink:
        case platform::EntryKind::mountPoint: return nameLink;
        case platform::EntryKind::folder: return nameFolder;
        default: return nameFile;
    }
}

std::string binaryPath(std::string_view folder, std::string_view entryName, int entryKind,
                       const plugins::PluginFormat& format) {
    const std::string entry = platform::joinPath(folder, entryName);
    if (entryKind == nameFile) return entry;
    if (entryKind != nameFolder || !format.isBundle()) return {};
    std::string current = entry;
    for (const auto& part : plugins::bundleSubfolderParts(format)) {
        current = platform::joinPath(current, part);
        if (!isPlainFolderKind(current)) return {};
    }
    current = platform::joinPath(current, entryName);
    return platform::entryKind(current) == platform::EntryKind::file ? current : std::string();
}

bool readAt(platform::File& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    const auto got = file.readAt(offset, buffer);
    return got && *got == buffer.size();
}

ImageProbe probeImage(std::string_view path) {
    ImageProbe probe;
    auto file = platform::openFile(path, platform::accessRead, platform::shareRead | platform::shareDelete,
                                   platform::Disposition::openExisting);
    if (!file) return probe;
    const auto info = file->info();
    if (!info || info->kind != platform::EntryKind::file) return probe;
    std::uint8_t dos[64];
    if (!readAt(*file, 0, dos) || dos[0] != 'M' || dos[1] != 'Z') return probe;
    const std::uint32_t header = platform::readLe32(dos + 60);
    if (header == 0 || header > headerOffsetLimit) return probe;
    std::uint8_t pe[24];
    if (!readAt(*file, header, pe) || std::memcmp(pe, "PE\0\0", 4) != 0) return probe;
    const std::uint16_t sections = platform::readLe16(pe + 6);
    const std::uint16_t optionalSize = platform::readLe16(pe + 20);
    if (sections < 1 || sections > 96) return probe;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(sections) * 40);
    if (!readAt(*file, std::uint64_t{header} + 24 + optionalSize, table)) return probe;
    probe.isImage = true;
    for (std::size_t i = 0; i < sections; ++i)
        if (std::memcmp(table.data() + i * 40, ".svtorva", 8) == 0) probe.hasIdentitySection = true;
    return probe;
}

bool adminOnlyAcl(std::string_view path) {
    const auto security = platform::objectSecurity(path);
    return security && security->ownerTrusted && !security->othersMayWrite;
}

std::optional<std::string> fileSha256(std::string_view path) {
    auto file = platform::openFile(path, platform::accessRead, platform::shareRead | platform::shareDelete,
                                   platform::Disposition::openExisting);
    if (!file) return std::nullopt;
    const auto info = file->info();
    if (!info || info->kind != platform::EntryKind::file) return std::nullopt;
    if (info->size < 1 || info->size > shaFileLimit) return std::nullopt;
    Sha256 hash;
    std::vector<std::uint8_t> buffer(shaPiece);
    std::uint64_t left = info->size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, shaPiece));
        const auto got = file->read(std::span(buffer.data(), want));
        if (!got || *got == 0) return std::nullopt;
        hash.update(std::span(buffer.data(), *got));
        left -= std::min<std::uint64_t>(left, *got);
    }
    return hash.finishHex();
}

bool heldByOther(const LegacyProduct& product, const LegacyFormat& format, std::string_view folder) {
    if (folder.empty() || platform::entryKind(folder) == platform::EntryKind::missing) return false;
    const std::string name = fileNameFor(product, format);
    switch (exactNameState(folder, name)) {
        case nameAbsent: return false;
        case nameFile: return !probeImage(platform::joinPath(folder, name)).hasIdentitySection;
        case nameFolder: {
            if (!format.mayBeBundle) return true;
            const std::string binary = bundleBinaryPath(platform::joinPath(folder, name), product, format);
            return platform::entryKind(binary) != platform::EntryKind::file || !probeImage(binary).hasIdentitySection;
        }
        default: return true;
    }
}

std::optional<std::string> parseEntryName(std::string_view name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return std::nullopt;
    return std::string(name);
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    return bytes.empty() ? "-" : hexOf(bytes);
}

bool moveFile(std::string_view from, std::string_view to, int /*mode*/, platform::WinCode& error) {
    // The updater's moves stay on one volume; the desktop application's copy
    // across volumes is its own.
    error = platform::renameNoReplace(from, to);
    return error == platform::winerr::success;
}

void setLegacyClock(LegacyClock clock) {
    std::lock_guard lock(clockMutex());
    clockHook() = std::move(clock);
}

platform::FileTime nowFileTime() {
    LegacyClock clock;
    {
        std::lock_guard lock(clockMutex());
        clock = clockHook();
    }
    return clock ? clock() : platform::fileTimeNow();
}

}  // namespace torva::nexory::legacywin
