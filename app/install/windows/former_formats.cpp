/*
 * Builds a temporary WinWorld for one build, asks it first for the targets and then for the copies
 * in the usable formats, and boils these down to a list of formats.
 */
#include "app/install/windows/former_formats.h"

#include <atomic>

#include "app/install/windows/win_world.h"

namespace torva::nexory {

std::vector<std::string> deliveryFormats(const catalogue::Build& build) {
    std::vector<std::string> formats;
    for (const auto& format : build.formats) formats.push_back(format.toStdString());
    return formats;
}

juce::StringArray formerFormatsOn(Ground ground, const catalogue::Build& build, replace::Request request) {
    ground.notes = nullptr;
    // Overrides whatever the caller set. The Ground and the request are taken by value, so these
    // changes stay in here.
    request.formerBetas = false;
    if (request.productId.empty()) request.productId = build.productId.toStdString();

    // The world is given this flag's address, so it is declared first and outlives it.
    const std::atomic<bool> neverCancelled{false};
    WinWorld world(ground, build, deliveryFormats(build), &neverCancelled, [](const juce::String&, int) {}, {});
    std::vector<std::string> usable;
    for (const auto& target : world.targets(request))
        if (!target.unknownFormat && target.refusal.ok()) usable.push_back(target.format);

    juce::StringArray found;
    for (const auto& copy : world.copies(request, usable)) {
        const bool beta = copy.identity.size() > 5 && copy.identity.ends_with("-beta");
        // All four must hold; a stray copy, a beta or one with a non-zero status does not make its
        // format count.
        if (copy.kind == "former" && copy.status == 0 && !copy.strayed && !beta)
            found.addIfNotAlreadyThere(juce::String(copy.format));
    }
    return found;
}

}  // namespace torva::nexory
