// Formats the service places in one of its runs: every request of them
// waits for one start of the service and one look at its state, not one
// each. Each format's answer is still looked at in its own turn.
#include <utility>

#include "app/install/windows/win_world.h"

namespace torva::nexory {

bool somethingStandsAt(const std::string& path);

void WinWorld::placeTogether(const replace::Request&, const std::vector<std::string>& formats) {
    if (!ground.placementTogether || !ground.placement) return;
    std::vector<std::string> byService;
    for (const std::string& format : formats) {
        const auto found = targetFolders.find(format);
        if (found != targetFolders.end() && found->second.byService && !found->second.placed && found->second.format)
            byService.push_back(format);
    }
    if (byService.size() < 2) return;

    std::vector<updates::PluginBinary> binaries;
    binaries.reserve(byService.size());
    std::vector<Placing> placings;
    for (const std::string& format : byService) {
        TargetFolder& target = targetFolders.at(format);
        placedTogether[format].stoodThere = somethingStandsAt(target.place);
        binaries.push_back({target.entryName, std::move(target.content)});
        placings.push_back({target.format, &binaries.back()});
    }
    std::vector<PlacingAnswer> answers = ground.placementTogether(placings);
    for (std::size_t i = 0; i < byService.size(); ++i) {
        targetFolders.at(byService[i]).content = std::move(binaries[i].bytes);
        if (i < answers.size() && answers[i].handed)
            placedTogether[byService[i]].answer = std::move(answers[i]);
        else
            placedTogether.erase(byService[i]);
    }
}

void WinWorld::takeOutPlacedTogether(const replace::Request& request) {
    auto left = std::exchange(placedTogether, {});
    for (auto& [format, placed] : left) {
        if (placed.answer.failure || placed.answer.answer != "installed " + productId + " " + version) continue;
        TargetFolder& target = targetFolders.at(format);
        target.placed = true;
        target.hadCopy = placed.stoodThere;
        takeOut(request, format);
    }
}

}  // namespace torva::nexory
