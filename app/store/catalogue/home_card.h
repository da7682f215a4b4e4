#pragma once
// The home page's news card of a product: a beta to update to or to try, or
// a release not installed yet.
#include <optional>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

struct HomeCard {
    juce::String key, name, coverPath;
    juce::String label;    // "Beta {version}", "Alpha {version}"
    juce::String version;
    bool offersBeta = false;
    bool notInstalled = false;
    bool alpha = false;
};

std::optional<HomeCard> homeCardState(const Session& session, const ProductState& product);

}  // namespace torva::nexory::ui
