/*
 * Turns progress and inventory snapshots into answers, keeping no state between calls. One part
 * judges an installer's progress: how it ended, and a text to compare for changes. The other works
 * on installed copies, where placedCopies builds provisional entries from a finished install and
 * withPlaced merges such entries into an inventory.
 */
#include "app/shell/tick_rules.h"

#include <algorithm>
#include <tuple>

namespace torva::nexory::ui {

// The first match wins, so flags outrank wording: an operation that succeeded with entries left in
// unknown is still succeeded, and a text that starts with the cancelled wording is cancelled even
// if it also mentions the DAW.
QueueOutcome queueOutcome(const InstallProgress& p) {
    if (p.succeeded)
        return QueueOutcome::succeeded;
    if (!p.unknown.empty())
        return QueueOutcome::question;
    if (p.dawRetry)
        return QueueOutcome::heldByDaw;
    if (p.text.startsWith(juce::String::fromUTF8(cancelledWording)))
        return QueueOutcome::cancelled;
    if (p.text.contains(juce::String::fromUTF8(closeDawWording)))
        return QueueOutcome::closeDaw;
    return QueueOutcome::failed;
}

juce::String progressKey(const InstallProgress& p) {
    return p.operation + ":" + p.subject + p.text + juce::String(p.percent) + (p.busy ? "busy" : "done") +
           (p.stalled ? "stalled" : "");
}

std::vector<std::string> copiesOf(const Installed& installed, const juce::String& key) {
    std::vector<std::string> paths;
    for (const auto& copy : installed.copies) {
        if (paths.size() >= 8)
            break;
        if (copy.productId == key && !copy.excluded && copy.path.isNotEmpty())
            paths.push_back(copy.path.toStdString());
    }
    return paths;
}

std::set<juce::String> newCopies(const Installed& before, const Installed& snapshot) {
    std::set<juce::String> keys;
    if (!before.known || !snapshot.known)
        return keys;
    // Paths are not compared, so a moved copy is not new. If before lists product A as format F,
    // build 1, and snapshot lists A as F, build 2, A is returned, once however many formats
    // changed.
    std::set<std::tuple<juce::String, juce::String, juce::String>> known;
    for (const auto& copy : before.copies)
        if (!copy.excluded)
            known.emplace(copy.productId, copy.format, copy.buildId);
    for (const auto& copy : snapshot.copies)
        if (!copy.excluded && copy.productId.isNotEmpty() &&
            known.count({copy.productId, copy.format, copy.buildId}) == 0)
            keys.insert(copy.productId);
    return keys;
}

std::vector<InstalledCopy> placedCopies(const InstallProgress& progress, const Installed& installed) {
    std::vector<InstalledCopy> copies;
    if (progress.busy || !progress.succeeded || progress.uninstalling || progress.placedVersion.isEmpty())
        return copies;
    // With folder D:\Plug, subject echo and format vst3 the path becomes D:\Plug\echo.vst3; a
    // format without a chosen folder gets no path here, and copiesOf skips empty paths.
    for (const auto& format : progress.placedFormats) {
        InstalledCopy copy;
        copy.productId = progress.subject;
        copy.buildId = progress.placedBuild;
        copy.version = progress.placedVersion;
        copy.format = format;
        // Only its folder counts until the inventory gives the real path.
        if (const auto chosen = installed.chosenFolders.find(format); chosen != installed.chosenFolders.end())
            copy.path = chosen->second + "\\" + progress.subject + "." + format;
        copy.placed = true;
        copies.push_back(std::move(copy));
    }
    return copies;
}

Installed withPlaced(Installed inventory, const std::vector<InstalledCopy>& placed) {
    for (const auto& copy : placed) {
        auto& copies = inventory.copies;
        // Only earlier provisional entries are replaced, so merging the same list twice adds no
        // duplicates and an entry without the placed flag stays.
        copies.erase(std::remove_if(copies.begin(), copies.end(),
                                    [&copy](const InstalledCopy& c) {
                                        return c.productId == copy.productId && c.format == copy.format && c.placed;
                                    }),
                     copies.end());
        copies.push_back(copy);
    }
    return inventory;
}

}  // namespace torva::nexory::ui
