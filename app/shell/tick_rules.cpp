#include "app/shell/tick_rules.h"

#include <tuple>

namespace torva::nexory::ui {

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
    return p.operation + ":" + p.subject + p.text + juce::String(p.percent) + (p.busy ? "busy" : "done");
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

}  // namespace torva::nexory::ui
