/*
 * Finds copies of former products on disk. For each format the scan gathers candidate folders,
 * picks how each is to be inspected, and asks there about every product in the table. A recognised
 * copy joins the result with its version; one that is found but not accepted gets a verdict and is
 * logged. What was logged is remembered in a process-wide set under its own mutex, so repeated
 * scans do not repeat it. Versions and verdicts both rest on binaryOf, since a copy may be a
 * single file or a bundle folder.
 */
#include "app/migration/former_scan.h"

#include <mutex>
#include <set>

#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/install/installer_log.h"
#include "common/legacy/legacy_judge.h"
#include "common/legacy/legacy_probes.h"
#include "common/plugin_engine/plugin_places.h"
#include "platform/base/machine.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/files/version_resource.h"

namespace torva::nexory::migration {
namespace {

using legacywin::LegacyFormat;
using legacywin::LegacyProduct;

struct Place {
    std::string folder;
    // "computer", "user" or "chosen"; strategyFor treats the last two alike.
    juce::String kind;
};

// Lexically normal, trailing separators cut, compared ignoring case.
std::string placeKey(const std::string& folder) {
    std::string key;
    for (const auto& part : platform::splitPath(folder)) {
        if (part == ".") continue;
        // ".." takes back the part before it, so C:\A\B\..\C and c:\a\c are one place. With
        // nothing to take back it stays in the key as a part.
        if (part == ".." && !key.empty()) {
            key = platform::parentPath(key);
            continue;
        }
        key = key.empty() ? part : platform::joinPath(key, part);
    }
    return platform::asciiLower(key);
}

// The first entry for a folder wins and keeps its kind, so the order of the calls in placesOf
// matters: a chosen folder that is also the usual one stays under the usual one's kind.
void addPlace(std::vector<Place>& list, const std::string& folder, const juce::String& kind) {
    if (folder.empty()) return;
    const std::string key = placeKey(folder);
    for (const auto& place : list)
        if (placeKey(place.folder) == key) return;
    list.push_back({folder, kind});
}

juce::String kindOf(const std::string& folder) {
    return plugins::isProtectedPlace(folder) ? "computer" : "user";
}

std::string localAppData(const Roots& roots) {
    return roots.localAppData.empty() ? platform::currentLocalAppData() : roots.localAppData;
}

std::vector<Place> placesOf(const LegacyFormat& format, const Roots& roots, const folders::Settings& settings) {
    std::vector<Place> list;
    const std::string usual = plugins::usualFolders(format.id);
    const juce::String usualKind = usual.empty() ? juce::String("user") : kindOf(usual);
    const std::string id(format.id);
    if (id == "vst2") {
        // For this format a chosen folder replaces the usual one, and no further places are
        // searched. For the other formats a chosen folder only adds to the list.
        if (const auto chosen = folders::folderFor(settings, "vst2"); chosen && !chosen->empty())
            addPlace(list, *chosen, "chosen");
        else
            addPlace(list, usual, usualKind);
        return list;
    }
    addPlace(list, usual, usualKind);
    const std::string programsCommon =
        platform::joinPath(platform::joinPath(localAppData(roots), "Programs"), "Common");
    if (id == "vst3") addPlace(list, platform::joinPath(programsCommon, "VST3"), "user");
    if (id == "clap") addPlace(list, platform::joinPath(programsCommon, "CLAP"), "user");
    if (id == "vst3" || id == "clap") {
        const auto found = settings.folders.find(juce::String(id));
        if (found != settings.folders.end() && found->second.isNotEmpty())
            addPlace(list, found->second.toStdString(), "chosen");
    }
    for (const auto& [label, folder] : legacywin::defaultFormatPlaces(format.id)) addPlace(list, folder, kindOf(folder));
    return list;
}

legacywin::Places strategyFor(const Place& place, const Roots& roots) {
    legacywin::Places places = place.kind == "computer" ? legacywin::servicePlaces({}, installerSeams())
                                                        : legacywin::userPlaces(place.folder, userStore(roots), installerSeams());
    // Whatever format is asked for, the answer is the folder being scanned, not the usual one. The
    // lambda holds its own copy of the path, so it does not depend on `place` staying alive.
    places.usualFolder = [folder = place.folder](std::string_view) { return folder; };
    return places;
}

std::mutex& reportedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& reported() {
    static std::set<std::string> keys;
    return keys;
}

void seenNotRecognised(const LegacyProduct& product, const LegacyFormat& format, const Place& place, int answer,
                       const legacywin::Places& places) {
    const juce::String verdict = unrecognisedVerdict(product, format, place.folder, answer, places);
    // An empty verdict means the file carries an identity section; such a copy is passed over
    // without a report.
    if (verdict.isEmpty()) return;
    const std::string binary =
        binaryOf(platform::joinPath(place.folder, legacywin::fileNameFor(product, format)), product, format);
    const juce::String version = fileVersion(binary);
    // Stays 0 when there is no binary to measure, and the report then says 0 KB.
    std::uint64_t size = 0;
    if (!binary.empty())
        if (const auto info = platform::fileInfo(binary)) size = info->size;
    // The folder is not part of the key: the same version with the same verdict in two folders of
    // one kind is reported once. The set lives in memory, so a new process reports it again.
    const std::string key = std::string(product.id) + "|" + std::string(format.id) + "|" + place.kind.toStdString() +
                            "|" + version.toStdString() + "|" + verdict.toStdString();
    {
        // Held only for the insertion, so no other scan waits while the report is written.
        std::lock_guard<std::mutex> lock(reportedMutex());
        if (!reported().insert(key).second) return;
    }
    Gesture gesture;
    gesture.kind = "migration";
    gesture.from = "migration-scan";
    gesture.step = "seen-not-recognised";
    gesture.product = std::string(product.id);
    gesture.formats = std::string(format.id);
    gesture.place = place.kind.toStdString();
    gesture.version = version.toStdString();
    gesture.result = "left";
    gesture.cause = verdict.toStdString();
    gesture.detail = std::string(product.beta ? "a beta, " : "a sold edition, ") + std::to_string(size / 1024) + " KB";
    gesture.write();
    logLine("migration: seen, not recognised: " + std::string(product.id) + " " + std::string(format.id) + " " +
            place.kind.toStdString() + " " + version.toStdString() + " (" + verdict.toStdString() + ")");
}

juce::String utf16Text(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    // Reads low byte first, up to the first zero character or the end; an odd last byte is
    // ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text.c_str())));
}

// The caller must make sure that four bytes exist from `at` on; nothing is checked here.
std::uint32_t word32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace

std::string Copy::path() const {
    if (product == nullptr || format == nullptr) return {};
    return platform::joinPath(folder, legacywin::fileNameFor(*product, *format));
}

// Empty when the local application data folder is unknown, so that no relative path is built from
// the fixed parts alone.
std::string userStore(const Roots& roots) {
    const std::string local = localAppData(roots);
    if (local.empty()) return {};
    std::string path = local;
    for (const char* part : {"TORVA", "Nexory", "Removed", "legacy"}) path = platform::joinPath(path, part);
    return path;
}

std::string computerStore(const Roots& roots) {
    if (roots.updatesFolder.empty()) return {};
    return platform::joinPath(platform::joinPath(roots.updatesFolder, "removed"), "legacy");
}

std::vector<Copy> scan(const Roots& roots, const folders::Settings& settings) {
    std::vector<Copy> copies;
    for (const auto& format : legacywin::legacyFormats) {
        if (format.windowsExtension.empty()) continue;
        for (const auto& place : placesOf(format, roots, settings)) {
            const legacywin::Places places = strategyFor(place, roots);
            for (const auto& product : legacywin::legacyProducts) {
                // Only three answers matter below: a former copy is listed, "other" and "refused"
                // are reported, and the rest pass in silence.
                const int answer = legacywin::inspectPlace(product, format, place.folder, places, nullptr);
                if (answer == legacywin::placeFormerCopy) {
                    // The copy points at the rows of the static tables, so both loops must go by
                    // reference. The version is filled in afterwards because path() needs the
                    // product, format and folder first.
                    Copy copy{&product, &format, place.folder, place.kind, {}};
                    copy.version = fileVersion(binaryOf(copy.path(), product, format));
                    copies.push_back(std::move(copy));
                } else if (answer == legacywin::placeOther || answer == legacywin::placeRefused) {
                    seenNotRecognised(product, format, place, answer, places);
                }
            }
        }
    }
    return copies;
}

// A plain file is its own binary. For the two bundle formats the path inside the bundle is worked
// out without checking that it exists, so callers must be ready for a missing file; for other
// formats the result is empty.
std::string binaryOf(const std::string& copyPath, const LegacyProduct& product, const LegacyFormat& format) {
    if (platform::entryKind(copyPath) == platform::EntryKind::file) return copyPath;
    if (format.id == "vst3" || format.id == "aax") return legacywin::bundleBinaryPath(copyPath, product, format);
    return {};
}

// Prefers the product version text and falls back on the fixed numeric block. Empty when the file
// has no version data, when the data is over 1 MiB, or when neither source gives a usable version.
juce::String fileVersion(const std::string& file) {
    if (file.empty()) return {};
    const auto block = platform::fileVersionInfo(file);
    if (!block || block->empty() || block->size() > 1048576) return {};
    const std::span<const std::uint8_t> bytes(*block);
    if (const auto translation = platform::verQueryValue(bytes, u"\\VarFileInfo\\Translation");
        translation && translation->size() >= 4) {
        const unsigned language = (*translation)[0] | ((*translation)[1] << 8);
        const unsigned codePage = (*translation)[2] | ((*translation)[3] << 8);
        // The text's path is named after the first language and code page, four hex digits each:
        // bytes 09 04 B0 04 give 040904b0.
        const juce::String name = "\\StringFileInfo\\" + juce::String::toHexString(static_cast<int>(language)).paddedLeft('0', 4) +
                                  juce::String::toHexString(static_cast<int>(codePage)).paddedLeft('0', 4) +
                                  "\\ProductVersion";
        const auto wide = name.toUTF16();
        if (const auto value = platform::verQueryValue(bytes, std::u16string_view(reinterpret_cast<const char16_t*>(wide.getAddress())))) {
            const juce::String text = utf16Text(*value).trim();
            // Text with letters, spaces or more than 24 characters is not taken as a version; the
            // numeric block below is tried instead.
            if (text.isNotEmpty() && text.length() <= 24 && text.containsOnly("0123456789.")) return text;
        }
    }
    const auto fixed = platform::verQueryValue(bytes, u"\\");
    // The length check covers the reads at 16 and 20 further down; the signature shows that this
    // really is the fixed block.
    if (!fixed || fixed->size() < 52 || word32(*fixed, 0) != 0xFEEF04BDu) return {};
    const std::uint32_t high = word32(*fixed, 16);
    const std::uint32_t low = word32(*fixed, 20);
    if (high == 0 && low == 0) return {};
    // Each half of a word is one number and the fourth is dropped: 0x00010002 and 0x00030004 give
    // "1.2.3".
    return juce::String(high >> 16) + "." + juce::String(high & 0xFFFFu) + "." + juce::String(low >> 16);
}

// The checks run from the broadest cause to the narrowest, and the first that fits names the
// verdict. A refused folder is answered before any file in it is opened.
juce::String unrecognisedVerdict(const LegacyProduct& product, const LegacyFormat& format, const std::string& folder,
                                 int answer, const legacywin::Places& places) {
    if (answer == legacywin::placeRefused) return "folder-others-may-change";
    const std::string binary = binaryOf(platform::joinPath(folder, legacywin::fileNameFor(product, format)), product, format);
    if (binary.empty() || platform::entryKind(binary) != platform::EntryKind::file) return "not-a-plain-copy";
    const auto probe = legacywin::probeImage(binary);
    // Must come before the other probe checks: the empty result is what tells the caller to stay
    // silent.
    if (probe.hasIdentitySection) return {};
    if (!probe.isImage) return "unreadable";
    if (!legacywin::isFormerRelease(places, product.id, format.id, binary))
        return format.id == "aax" ? "aax-without-the-publisher-signature" : "version-not-in-the-table";
    return "not-recognised";
}

}  // namespace torva::nexory::migration
