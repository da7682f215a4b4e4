#include "common/legacy/legacy_store.h"

#include <algorithm>
#include <cstdio>

#include "common/base/civil_date.h"
#include "platform/base/win_path.h"
#include "common/legacy/legacy_probes.h"
#include "common/legacy/legacy_tables.h"
#include "common/legacy/legacy_text_files.h"

namespace torva::nexory::legacywin {
namespace {

constexpr std::size_t storeListLimit = 4096;
constexpr std::size_t purgedLinesRead = 512;
constexpr std::string_view storedKinds[] = {"harbelle", "former", "named"};

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t epochDifference = 11644473600;

bool isLinkKind(platform::EntryKind kind) {
    return kind == platform::EntryKind::symbolicLink || kind == platform::EntryKind::mountPoint;
}

bool holdsExactly(std::string_view folder, std::string_view name) {
    const int state = exactNameState(folder, name);
    return state == nameFile || state == nameFolder;
}

}  // namespace

bool checkStore(std::string_view folder, const Places& places, std::string_view label) {
    if (platform::entryKind(folder) == platform::EntryKind::missing) {
        const platform::WinCode made = platform::createFolder(folder);
        if (made != platform::winerr::success && made != platform::winerr::alreadyExists) {
            if (!label.empty()) storeRefused(places, label, folder, made);
            return false;
        }
    }
    if (platform::entryKind(folder) == platform::EntryKind::folder && places.isAdminOnly && places.isAdminOnly(folder))
        return true;
    if (!label.empty()) storeRefused(places, label, folder, 0);
    return false;
}

bool storeReady(const Places& places) {
    if (places.store.empty()) return false;
    if (places.mode == serviceView)
        return checkStore(platform::parentPath(places.store), places, "removed") &&
               checkStore(places.store, places, "legacy");
    if (platform::createFolders(places.store) != platform::winerr::success) return false;
    return isPlainFolder(places.store) && places.isAdminOnly && places.isAdminOnly(places.store);
}

void storeRefused(const Places& places, std::string_view label, std::string_view folder, platform::WinCode error) {
    if (!places.engine.log) return;
    try {
        std::string reason;
        const auto kind = platform::entryKind(folder);
        if (kind == platform::EntryKind::missing)
            reason = "absent, not created (error " + std::to_string(error != 0 ? error : platform::winerr::fileNotFound) + ")";
        else if (isLinkKind(kind))
            reason = "a link";
        else if (kind != platform::EntryKind::folder)
            reason = "not a folder";
        else if (!places.isAdminOnly || !places.isAdminOnly(folder))
            reason = places.mode == serviceView ? "others than administrators may write (adminOnly)" : "not safe";
        else
            reason = "refused";
        places.engine.logLine("legacy store refused: " + std::string(label) + " " + reason + ", answer denied");
    } catch (...) {
        // A refusal that cannot be described is still a refusal.
    }
}

bool hasStampForm(std::string_view text) noexcept {
    if (text.size() != 15) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8) {
            if (text[i] != '-') return false;
        } else if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

std::vector<std::string> storeEntries(std::string_view store) {
    std::vector<std::string> stamps;
    if (store.empty() || platform::entryKind(store) != platform::EntryKind::folder) return stamps;
    for (const auto& entry : listEntries(store, storeListLimit))
        if (entry.kind == platform::EntryKind::folder && parseEntryName(entry.name) && hasStampForm(entry.name))
            stamps.push_back(entry.name);
    std::sort(stamps.begin(), stamps.end());
    return stamps;
}

std::string entryStamp(platform::FileTime time) {
    const std::int64_t seconds = static_cast<std::int64_t>(time / fileTimeSecond) - epochDifference;
    const std::int64_t days = floorDivide(seconds, 86400);
    const std::int64_t inDay = seconds - days * 86400;
    const CivilDate date = civilFromDays(days);
    if (date.year < 0 || date.year > 9999) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", static_cast<unsigned>(date.year), date.month,
                  date.day, static_cast<unsigned>(inDay / 3600), static_cast<unsigned>(inDay / 60 % 60),
                  static_cast<unsigned>(inDay % 60));
    return text;
}

std::optional<platform::FileTime> parseStamp(std::string_view text) {
    if (!hasStampForm(text)) return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t n) {
        unsigned value = 0;
        for (std::size_t i = 0; i < n; ++i) value = value * 10 + static_cast<unsigned>(text[at + i] - '0');
        return value;
    };
    const unsigned year = number(0, 4), month = number(4, 2), day = number(6, 2);
    const unsigned hour = number(9, 2), minute = number(11, 2), second = number(13, 2);
    if (year < 1601 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    static constexpr unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1u : 0u)) return std::nullopt;
    const std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return static_cast<platform::FileTime>(seconds + epochDifference) * fileTimeSecond;
}

StoredCopy findStoredCopy(std::string_view store, std::string_view stamp, std::string_view formatId,
                          std::string_view fileName) {
    if (store.empty() || !formatRow(formatId) || !hasStampForm(stamp)) return {};
    const std::string entry = platform::joinPath(store, stamp);
    const std::string plain = platform::joinPath(entry, formatId);
    if (holdsExactly(plain, fileName)) return {plain, "usual", "former"};
    for (const auto kind : storedKinds)
        for (const auto label : placeLabels) {
            const std::string holding =
                platform::joinPath(platform::joinPath(entry, std::string(kind) + "-" + std::string(label)), formatId);
            if (holdsExactly(holding, fileName)) return {holding, std::string(label), std::string(kind)};
        }
    return {};
}

std::vector<IndexedCopy> storedCopies(std::string_view store, std::string_view stamp) {
    std::vector<IndexedCopy> copies;
    const std::string entry = platform::joinPath(store, stamp);
    for (const auto& format : legacyFormats) {
        if (format.windowsExtension.empty()) continue;
        const std::string folder = platform::joinPath(entry, format.id);
        if (platform::entryKind(folder) != platform::EntryKind::folder) continue;
        for (const auto& product : legacyProducts)
            if (holdsExactly(folder, fileNameFor(product, format)))
                copies.push_back({std::string(stamp), std::string(product.id), std::string(format.id)});
    }
    return copies;
}

void writeIndex(const Places& places) {
    std::string text;
    for (const auto& stamp : storeEntries(places.store))
        for (const auto& copy : storedCopies(places.store, stamp)) text += copy.line() + "\n";
    writeTextAtomically(platform::joinPath(places.store, "index.txt"), text);
}

LegacyStepResult purgeStore(const Places& places, platform::FileTime now) {
    const std::string& store = places.store;
    if (store.empty() || platform::entryKind(store) != platform::EntryKind::folder || !places.isAdminOnly ||
        !places.isAdminOnly(store))
        return {word::absent, {}};
    std::vector<std::string> purged;
    for (const auto& stamp : storeEntries(store)) {
        const auto when = parseStamp(stamp);
        if (!when || *when >= now || now - *when <= expiryAge) continue;
        for (const auto& copy : storedCopies(store, stamp)) purged.push_back(copy.line());
        platform::removeTree(platform::joinPath(store, stamp));
    }
    if (purged.empty()) return {word::absent, {}};
    const std::string purgedFile = platform::joinPath(store, "purged.txt");
    auto lines = readTextLines(purgedFile, purgedLinesRead);
    lines.insert(lines.end(), purged.begin(), purged.end());
    if (lines.size() > purgedLinesKept) lines.erase(lines.begin(), lines.end() - purgedLinesKept);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    writeTextAtomically(purgedFile, text);
    writeIndex(places);
    return {word::done, {}};
}

void pruneEntry(std::string_view entry) {
    for (const auto& sub : listEntries(entry, storeListLimit)) {
        if (sub.kind != platform::EntryKind::folder) continue;
        const std::string folder = platform::joinPath(entry, sub.name);
        const auto inside = listEntries(folder, 4);
        if (inside.empty()) {
            platform::removeFolder(folder);
        } else if (inside.size() == 1 && inside.front().name == "origin.txt" &&
                   inside.front().kind == platform::EntryKind::file) {
            platform::deleteFile(platform::joinPath(folder, "origin.txt"));
            platform::removeFolder(folder);
        }
    }
    if (listEntries(entry, 1).empty() && platform::entryKind(entry) == platform::EntryKind::folder)
        platform::removeFolder(entry);
}

}  // namespace torva::nexory::legacywin
