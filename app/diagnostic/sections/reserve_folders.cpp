// The reserve folders where installs, the updater, the migration and the
// account's replacements set earlier plug-in files aside: each operation
// folder's copies with their kind and whether and how they can come back.
#include <ctime>
#include <functional>

#include "app/diagnostic/base/file_reading.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/sections/sections.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic {
namespace {

// Lists each reserve folder in env.keptFolders, treats its sub-folders as operations and searches
// each one for plug-in files. The operation's name and time and the running count are locals of
// reserveFolders that the recursive describeCopies reads by reference, so they must be set before
// it is called. The names of the folders passed on the way down, together with the kind of
// reserve, decide what each copy is called and whether it can come back. Each reserve adds one
// item to "leftovers", even when it can't be read.
constexpr int listingCap = 400;
// Per reserve, across all its operations, while listingCap applies to each folder listing.
constexpr int copyCap = 400;
constexpr int deepest = 5;
constexpr std::int64_t keptMs = 2592000000;  // 30 days

bool isLink(const File& file) {
    const auto kind = ::platform::entryKind(file.path());
    return kind == ::platform::EntryKind::symbolicLink || kind == ::platform::EntryKind::mountPoint;
}

// Compared in lower case, so "Echo.VST3" counts. It matches on the name alone and accepts files
// and bundle folders alike.
bool isPluginExtension(const std::string& extension) {
    const std::string lower = juce::String::fromUTF8(extension.c_str()).toLowerCase().toStdString();
    for (const char* known : {".vst3", ".component", ".aaxplugin", ".vst", ".clap", ".dll"})
        if (lower == known) return true;
    return false;
}

// Plain files and links are never operations. The names "legacy" and "account" are left out only
// in the reserves named here; elsewhere such a folder counts as an operation.
bool isOperationFolder(const platform::KeptFolder& reserve, const File& entry) {
    if (!entry.isFolder() || isLink(entry)) return false;
    const std::string name = entry.name();
    if (name == "legacy" && (reserve.kind == "kept-by-installations" || reserve.kind == "kept-by-service")) return false;
    if (name == "account" && reserve.kind == "migration-store-account") return false;
    return true;
}

// Expects an extension that isPluginExtension accepted: ".vst" and ".dll" are the two that fall
// through to "vst2".
std::string accountFormat(const std::string& extension) {
    const std::string lower = juce::String::fromUTF8(extension.c_str()).toLowerCase().toStdString();
    if (lower == ".vst3") return "vst3";
    if (lower == ".component") return "au";
    if (lower == ".aaxplugin") return "aax";
    if (lower == ".clap") return "clap";
    return "vst2";
}

bool hasSegment(const juce::StringArray& segments, const char* name) { return segments.contains(name); }

// Matches the start of a folder name, unlike hasSegment, which needs the whole name: "named-2"
// satisfies the prefix "named".
bool segmentStarts(const juce::StringArray& segments, const char* prefix) {
    for (const auto& segment : segments)
        if (segment.startsWith(prefix)) return true;
    return false;
}

}  // namespace

std::optional<std::int64_t> operationStamp(std::string_view name) {
    if (name.size() != 15 || name[8] != '-') return std::nullopt;
    // With all other characters known to be digits, std::stoi below can't throw.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != 8 && (name[i] < '0' || name[i] > '9')) return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t count) { return std::stoi(std::string(name.substr(from, count))); };
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so "1970" becomes 70 and "01" becomes 0.
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(4, 2) - 1;
    parts.tm_mday = number(6, 2);
    parts.tm_hour = number(9, 2);
    parts.tm_min = number(11, 2);
    parts.tm_sec = number(13, 2);
    // timegm reads the fields as UTC; mktime would shift the result by the machine's time zone.
    return static_cast<std::int64_t>(timegm(&parts)) * 1000;
}

void reserveFolders(const Env& env, Section& section) {
    for (const auto& reserve : env.keptFolders) {
        std::string verdict;
        const auto entries = listFolder(env, reserve.folder, listingCap, &verdict);
        juce::var item = newObject();
        setField(item, "holds", textValue(reserve.kind));
        setField(item, "folder", textValue(reserve.folder.path()));
        // A folder that couldn't be listed reports the reason as its count and has no "operations"
        // or "copies", which sets it apart from an empty reserve.
        if (!verdict.empty()) {
            setField(item, "count", unreadableValue(verdict));
            section.add("leftovers", item);
            continue;
        }
        const std::int64_t now = juce::Time::currentTimeMillis();
        const bool migrationStore = reserve.kind.rfind("migration-store", 0) == 0;
        int counter = 0, operations = 0;
        std::string operationName;
        std::int64_t operationTime = 0;
        juce::var copies = emptyList();

        // Declared before it is assigned because the lambda calls itself through this variable.
        std::function<void(const File&, const juce::StringArray&, int)> describeCopies;
        describeCopies = [&](const File& folder, const juce::StringArray& segments, int depth) {
            for (const auto& entry : listFolder(env, folder, listingCap)) {
                if (env.expired() || counter >= copyCap) return;
                const std::string extension = extensionOf(entry);
                // Tested before the folder branch, so a bundle such as "Echo.vst3" counts as one
                // copy and its contents aren't searched.
                if (isPluginExtension(extension)) {
                    ++counter;
                    // Age is that of the operation, not of the file. Exactly 30 days still counts
                    // as young, and an unknown time of 0 always comes out as expired.
                    const bool young = now - operationTime <= keptMs;
                    std::string kind = "replaced", comesBack = "by-hand";
                    // The first match wins: a copy below both "moved" and "older" is called
                    // "moved". The kind of reserve can still replace this value below.
                    if (hasSegment(segments, "moved")) kind = "moved";
                    else if (hasSegment(segments, "older")) kind = "older";
                    else if (hasSegment(segments, "conflicts")) kind = "other-version-after-yes";
                    if (migrationStore) {
                        if (segmentStarts(segments, "harbelle")) {
                            kind = "other-version-after-yes-service";
                            comesBack = "no-way-back";
                        } else {
                            kind = segmentStarts(segments, "named") ? "unknown-copy-after-yes" : "migration";
                            comesBack = young ? "restore-in-support" : "expired";
                        }
                    } else if (reserve.kind == "reserve-account") {
                        kind = "set-aside-by-replacement";
                        comesBack = young ? "kept-30-days" : "expired";
                    } else if (reserve.kind == "kept-by-service") {
                        kind = "replaced-by-the-service";
                    }
                    // `segments` holds the folders below the operation, so with "moved" and "vst3"
                    // the file reads "<operation>/moved/vst3/Echo.vst3".
                    juce::StringArray path(segments);
                    path.add(juce::String::fromUTF8(entry.name().c_str()));
                    juce::var copy = newObject();
                    setField(copy, "name", textValue(stemOf(entry)));
                    setField(copy, "file", textValue(operationName + "/" + path.joinIntoString("/").toStdString()));
                    setField(copy, "date", localMinutes(operationTime));
                    setField(copy, "kind", juce::String(kind));
                    setField(copy, "comesBack", juce::String(comesBack));
                    // The account's reserve takes the format from the extension. The others take
                    // it from the innermost folder, "vst3" for "moved/vst3/Echo.vst3", and a copy
                    // lying directly in the operation folder gets no format.
                    if (reserve.kind == "reserve-account")
                        setField(copy, "format", juce::String(accountFormat(extension)));
                    else if (!segments.isEmpty())
                        setField(copy, "format", textValue(segments[segments.size() - 1].toStdString()));
                    append(copies, copy);
                } else if (depth < deepest && entry.isFolder() && !isLink(entry)) {
                    juce::StringArray deeper(segments);
                    deeper.add(juce::String::fromUTF8(entry.name().c_str()));
                    describeCopies(entry, deeper, depth + 1);
                }
            }
        };

        for (const auto& entry : entries) {
            if (!isOperationFolder(reserve, entry)) continue;
            // Counted even when the folder holds no copies or the cap on copies is already
            // reached.
            ++operations;
            operationName = entry.name();
            if (const auto stamp = operationStamp(operationName)) {
                operationTime = *stamp;
            } else {
                const auto info = ::platform::fileInfo(entry.path());
                // A name that isn't a time stamp falls back to the folder's creation time, and to
                // 0 when that is unknown. It is assigned either way, so no time carries over from
                // the previous operation.
                operationTime = info && info->creationTime != 0 ? ::platform::unixFromFileTime(info->creationTime) * 1000 : 0;
            }
            describeCopies(entry, {}, 0);
        }
        setField(item, "operations", operations);
        setField(item, "count", counter);
        setField(item, "copies", copies);
        if (counter >= copyCap) setField(item, "cut", true);
        section.add("leftovers", item);
    }
}

}  // namespace torva::nexory::diagnostic
