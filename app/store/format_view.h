#pragma once
// The format settings against what is installed: the formats installed
// although not wanted, the view of the preferences' format rows, and the
// step that keeps the formats found after a migration.
#include <set>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/format_settings.h"
#include "app/store/session.h"

namespace torva::nexory {

namespace ui {

struct FormatsView {
    struct Row {
        juce::String name;
        bool ticked = false;
        int stillInstalled = 0;  // products with this format installed although not wanted
        int missing = 0;         // library products partly installed without this format
    };
    bool choosing = false;
    bool known = true;  // Windows: its AAX hint, and removed copies are set aside, not thrown away
    std::vector<Row> rows;               // the table without "au"
    juce::StringArray formatsToRemove;   // installed somewhere although not wanted
    juce::StringArray productsToRemove;  // their products' names, by ascending id
};

}  // namespace ui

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
