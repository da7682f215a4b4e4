#pragma once
// The format settings against what is installed: the formats installed
// although not wanted, the view of the preferences' format rows, and the
// step that keeps the formats found after a migration.
#include <set>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/formats/format_settings.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory {

namespace formats {

// Per product, the formats of its placed copies that are not wanted by the
// snapshot's settings.
PerProduct unwantedInstalled(const ui::Installed& installed);

// The view of the preferences' format rows for these settings.
ui::FormatsView makeView(const Settings& settings, const ui::Session& session, const ui::Installed& installed);

// Once, after a migration from the former editions: while choosing, the
// formats of the copies found for these products that are not wanted are
// kept for them (and remembered as kept by this step).
Settings merge(Settings settings, const std::set<juce::String>& products, const std::vector<ui::InstalledCopy>& found);

}  // namespace formats
}  // namespace torva::nexory
