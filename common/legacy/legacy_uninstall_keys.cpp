/*
 * Moves uninstall keys between the registry and text files in the store. Putting aside collects
 * the product's existing keys, writes each to a file, reads that file back and only then deletes
 * the key; if a step fails, the keys already taken are written back. Restoring looks for a saved
 * file per key and view and recreates the key from it. Both directions share one text format and
 * one file naming scheme, so the writer and the parser must change together.
 */
#include "common/legacy/legacy_uninstall_keys.h"

#include <charconv>
#include <stdexcept>

#include "platform/base/win_path.h"
#include "common/legacy/legacy_probes.h"
#include "common/legacy/legacy_store.h"
#include "common/legacy/legacy_tables.h"
#include "common/legacy/legacy_text_files.h"

namespace torva::nexory::legacywin {
namespace reg = platform::reg;
namespace {

// A full file needs 2 + 256 = 258 lines: the header, the view and one line per value. The reader
// stops at this count without an error, so it must stay above that sum if the value limit grows.
constexpr std::size_t programsFileLines = 300;
constexpr std::string_view programsHeader = "harbelle-programs 1";

std::vector<std::uint8_t> utf16Name(std::string_view name) {
    auto bytes = reg::dataFromText(name);
    if (bytes.size() >= 2) bytes.resize(bytes.size() - 2);  // no terminator in the file
    return bytes;
}

// The view is part of the name so that both copies of a key fit in one folder: "Torva
// Calvenor_is1" gives "Torva Calvenor_is1.txt" for view 0 and "Torva Calvenor_is1.32.txt" for view
// 1.
std::string savedFileName(std::string_view keyName, int view) {
    return std::string(keyName) + (view == 0 ? ".txt" : ".32.txt");
}

// The view indexes the array unchecked, so callers must pass 0 or 1.
platform::Result<reg::Key> openUninstallParent(const UninstallRoots& roots, int view) {
    return reg::openKey(roots.root, roots.path, reg::allAccess | roots.views[static_cast<std::size_t>(view)]);
}

bool deleteKeyIn(const UninstallRoots& roots, int view, std::string_view keyName) {
    const auto parent = openUninstallParent(roots, view);
    return parent && reg::deleteKey(*parent, keyName) == platform::winerr::success;
}

// Takes digits only and the whole text: "12x", "-1", an empty text and a number above 32 bits all
// give none.
std::optional<std::uint32_t> decimal(std::string_view text) {
    std::uint32_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Whether some former copy of a product of the row still lies in a usual folder.
bool rowStillUsed(const UninstallKeyRow& row, const Places& places) {
    // A row can name two products, and a copy of either keeps the key: "Torva Calvenor_is1" stays
    // while a copy for "calvenor" or "quorvel" is found.
    for (const auto productId : row.products) {
        if (productId.empty()) continue;
        const LegacyProduct* product = productById(productId);
        if (product == nullptr) continue;
        for (const auto& format : legacyFormats) {
            if (format.windowsExtension.empty()) continue;
            if (!places.usualFolder) throw std::logic_error("no usual folder");
            if (heldByOther(*product, format, places.usualFolder(format.id))) return true;
        }
    }
    return false;
}

}  // namespace

bool namesOneOf(const UninstallKeyRow& row, std::string_view productId) noexcept {
    // Unused slots are skipped, so an empty product id matches no row.
    for (const auto id : row.products)
        if (!id.empty() && id == productId) return true;
    return false;
}

std::string keyPath(const UninstallRoots& roots, std::string_view keyName) {
    return roots.path + "\\" + std::string(keyName);
}

// True means the key could be opened for reading; a key that refuses this access counts as not
// there.
bool keyExists(const UninstallRoots& roots, int view, std::string_view keyName) {
    return static_cast<bool>(
        reg::openKey(roots.root, keyPath(roots, keyName), reg::readAccess | roots.views[static_cast<std::size_t>(view)]));
}

std::optional<std::vector<SavedValue>> readKeyValues(const reg::Key& key) {
    const auto info = reg::queryKeyInfo(key);
    // Sub-keys would not be written to the file and would be lost with the key, so such a key is
    // refused before any value is read.
    if (!info || info->subKeys != 0 || info->values > maxSavedValues || info->maxValueNameLength > maxSavedNameLength ||
        info->maxValueDataLength > maxSavedDataLength)
        return std::nullopt;
    std::vector<SavedValue> values;
    for (std::uint32_t i = 0; i < info->values; ++i) {
        // The name buffer has one unit more than the limit, for the terminator.
        auto value = reg::enumValue(key, i, maxSavedNameLength + 1, maxSavedDataLength + 2);
        // One unreadable value drops the whole result, so a partial copy is not taken for the full
        // key.
        if (!value) return std::nullopt;
        values.push_back({value->type, std::move(value->name), std::move(value->data)});
    }
    return values;
}

// One line per value: type, name and data, the last two in hex. A value of type 1 named "A" with
// data 31 00 00 00 becomes "1 4100 31000000".
std::string programsText(int view, const std::vector<SavedValue>& values) {
    std::string text = std::string(programsHeader) + "\nview " + std::to_string(view) + "\n";
    for (const auto& value : values)
        text += std::to_string(value.type) + " " + hexText(utf16Name(value.name)) + " " + hexText(value.data) + "\n";
    return text;
}

std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    // The dash keeps an empty field visible. A blank one at the end of a line would lose its
    // separating space when the line is read, and the parser needs both spaces.
    if (text == "-") return bytes;
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The shift binds tighter than the or: "4a" gives 4 and 10, hence 0x4a.
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Accepts a file as a whole or not at all: one malformed value line gives none. The view is only
// parsed as a number here; its range is checked in writeBackKey.
std::optional<ProgramsFile> readProgramsFile(std::string_view file) {
    // Lines long enough for the largest value a saved key may hold: the
    // store's usual line limit would drop such a value without a trace.
    const auto lines = readTextLines(file, programsFileLines, programsLineLimit);
    if (lines.size() < 2 || lines[0] != programsHeader || !lines[1].starts_with("view ")) return std::nullopt;
    const auto view = decimal(std::string_view(lines[1]).substr(5));
    if (!view) return std::nullopt;
    ProgramsFile parsed;
    parsed.view = static_cast<int>(*view);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // In "1 4100 31000000" the spaces are at 1 and 6, so the name is the 4 characters from 2
        // and the data starts at 7. A third space would end up in the data and fail as hex.
        const auto first = line.find(' ');
        if (first == std::string_view::npos) return std::nullopt;
        const auto second = line.find(' ', first + 1);
        if (second == std::string_view::npos) return std::nullopt;
        const auto type = decimal(line.substr(0, first));
        const auto name = hexBytes(line.substr(first + 1, second - first - 1));
        const auto data = hexBytes(line.substr(second + 1));
        // An odd byte count cannot be whole UTF-16 units.
        if (!type || !name || !data || name->size() % 2 != 0) return std::nullopt;
        // utf16Name cut the terminator off when saving, so it is put back before the conversion to
        // text.
        std::vector<std::uint8_t> terminated = *name;
        terminated.push_back(0);
        terminated.push_back(0);
        SavedValue value{*type, reg::textFromData(terminated), *data};
        // A name that does not come back to the same UTF-16 units cannot be written back as saved.
        if (utf16Name(value.name) != *name) return std::nullopt;
        parsed.values.push_back(std::move(value));
    }
    return parsed;
}

// Recreates a key from its saved file in the view the file records, not the one its name suggests.
LegacyStepResult writeBackKey(const UninstallRoots& roots, std::string_view keyName, std::string_view file) {
    const auto saved = readProgramsFile(file);
    // The view must be checked before it indexes the views array below.
    if (!saved || (saved->view != 0 && saved->view != 1)) return {word::failed, {}};
    const auto created =
        reg::createKey(roots.root, keyPath(roots, keyName), reg::writeAccess | roots.views[static_cast<std::size_t>(saved->view)]);
    if (!created) return {word::failed, {}};
    // Creation itself reports whether the key was already there, so one that appeared after a
    // caller's own check is still left untouched.
    if (created->existed) return {word::occupied, {}};
    for (const auto& value : saved->values)
        if (reg::setValueBytes(created->key, value.name, value.type, value.data) != platform::winerr::success) {
            // The key was created by this call, so removing it leaves no half-filled entry and
            // lets a later attempt start again.
            deleteKeyIn(roots, saved->view, keyName);
            return {word::failed, {}};
        }
    return {word::done, {}};
}

LegacyStepResult putAsideUninstallKey(std::string_view productId, const Places& places, const UninstallRoots& roots) {
    if (productById(productId) == nullptr) return {word::unknown, {}};
    std::vector<const UninstallKeyRow*> rows;
    for (const auto& row : formerUninstallKeys)
        if (namesOneOf(row, productId)) rows.push_back(&row);
    if (rows.empty()) return {word::absent, {}};

    // Pairs of row and view whose key exists now. Rows still in use are skipped, so "absent" can
    // also mean that the keys are there but still needed.
    std::vector<std::pair<const UninstallKeyRow*, int>> work;
    for (const auto* row : rows) {
        if (rowStillUsed(*row, places)) continue;
        for (int view = 0; view < 2; ++view)
            if (keyExists(roots, view, row->keyName)) work.emplace_back(row, view);
    }
    if (work.empty()) return {word::absent, {}};
    // Asked only once there is work, so a product without keys gets "absent" whatever the state of
    // the store.
    if (!storeReady(places)) return {word::denied, {}};

    const platform::FileTime now = nowFileTime();
    std::string stamp;
    // Looks for a stamp whose entry has no "programs" yet, moving one second ahead per try. If the
    // entries for now and one second later both have it, the stamp for two seconds later is used;
    // after 120 tries the step fails.
    for (int i = 0; i < 120 && stamp.empty(); ++i) {
        const std::string candidate = entryStamp(now + static_cast<platform::FileTime>(i) * fileTimeSecond);
        if (!candidate.empty() &&
            platform::entryKind(platform::joinPath(platform::joinPath(places.store, candidate), "programs")) ==
                platform::EntryKind::missing)
            stamp = candidate;
    }
    if (stamp.empty()) return {word::failed, {}};
    const std::string entry = platform::joinPath(places.store, stamp);
    const std::string programs = platform::joinPath(entry, "programs");
    if (!checkStore(entry, places) || !checkStore(programs, places)) {
        pruneEntry(entry);
        return {word::failed, {}};
    }

    // Keys already deleted from the registry, which is what a later failure has to undo.
    std::vector<std::pair<const UninstallKeyRow*, int>> taken;
    bool stopped = false;
    for (const auto& [row, view] : work) {
        const std::string file = platform::joinPath(programs, savedFileName(row->keyName, view));
        const auto key = reg::openKey(roots.root, keyPath(roots, row->keyName),
                                      reg::readAccess | roots.views[static_cast<std::size_t>(view)]);
        std::optional<std::vector<SavedValue>> values;
        if (key) values = readKeyValues(*key);
        bool saved = values && writeTextAtomically(file, programsText(view, *values));
        if (saved) {
            // The key goes only when its file gives every value back as it was read.
            const auto check = readProgramsFile(file);
            saved = check && check->view == view && check->values == *values;
        }
        if (!saved || !deleteKeyIn(roots, view, row->keyName)) {
            // The key is still in the registry here, because saving or deleting it failed, so its
            // file is not needed.
            platform::deleteFile(file);
            stopped = true;
            break;
        }
        taken.emplace_back(row, view);
    }
    if (!stopped) return {word::done, stamp};
    for (const auto& [row, view] : taken) {
        const std::string file = platform::joinPath(programs, savedFileName(row->keyName, view));
        // The file is deleted only after its key is back; until then it holds the saved values.
        if (writeBackKey(roots, row->keyName, file).word == word::done) platform::deleteFile(file);
    }
    pruneEntry(entry);
    return {word::failed, {}};
}

// Each row and view is handled on its own, so one product's keys may come from different entries.
LegacyStepResult restoreUninstallKey(std::string_view productId, const Places& places, const UninstallRoots& roots) {
    if (productById(productId) == nullptr) return {word::unknown, {}};
    bool failed = false, occupied = false;
    std::string restoredStamp;
    const auto entries = storeEntries(places.store);
    for (const auto& row : formerUninstallKeys) {
        if (!namesOneOf(row, productId)) continue;
        for (int view = 0; view < 2; ++view) {
            const std::string name = savedFileName(row.keyName, view);
            std::string stamp;
            // Walks the entries from the end of the list and stops at the first that holds the
            // file.
            for (auto it = entries.rbegin(); it != entries.rend() && stamp.empty(); ++it) {
                const std::string programs = platform::joinPath(platform::joinPath(places.store, *it), "programs");
                if (exactNameState(programs, name) == nameFile &&
                    platform::entryKind(platform::joinPath(programs, name)) == platform::EntryKind::file)
                    stamp = *it;
            }
            if (stamp.empty()) continue;
            if (keyExists(roots, view, row.keyName)) {
                occupied = true;
                continue;
            }
            const std::string entry = platform::joinPath(places.store, stamp);
            const std::string programs = platform::joinPath(entry, "programs");
            // The file decides what is written to the registry, so its folder must pass this check
            // first. A missing check counts as a failed one.
            if (!places.isAdminOnly || !places.isAdminOnly(programs)) {
                failed = true;
                continue;
            }
            const std::string file = platform::joinPath(programs, name);
            const auto result = writeBackKey(roots, row.keyName, file);
            if (result.word == word::done) {
                platform::deleteFile(file);
                pruneEntry(entry);
                restoredStamp = stamp;
            } else if (result.word == word::occupied) {
                occupied = true;
            } else {
                failed = true;
            }
        }
    }
    // One failure outweighs any success, yet keys restored before it stay restored. "occupied" is
    // reported only when nothing was restored.
    if (failed) return {word::failed, {}};
    if (!restoredStamp.empty()) return {word::done, restoredStamp};
    if (occupied) return {word::occupied, {}};
    return {word::absent, {}};
}

}  // namespace torva::nexory::legacywin
