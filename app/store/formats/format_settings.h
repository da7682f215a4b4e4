#pragma once
// Which plug-in formats the user wants installed: every format a product
// offers, or the ticked ones ("Let me choose"), plus formats a product keeps
// although they are not ticked; and the shape of the preferences' format
// rows (format_view.h fills it from what is installed).
#include <map>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory {

namespace ui {

// The settings as the preferences' format rows show them.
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

// Every pass over the formats walks them in this order. "au" is never
// installed on Windows.
inline constexpr const char* table[] = {"au", "vst3", "aax", "clap", "vst2"};

using PerProduct = std::map<juce::String, juce::StringArray>;

struct Settings {
    bool choosing = false;     // false: every format is wanted
    juce::StringArray ticked;  // table order; never empty while choosing
    PerProduct kept;           // product id -> formats kept although not ticked
    bool afterMigrationDone = false;
    PerProduct afterMigrationKept;  // the part of `kept` the migration step recorded

    // A seam only tests use: settings compared whole.
    bool operator==(const Settings& other) const;
};

// One of the five names, exactly.
bool isKnown(const juce::String& name);

// A format word of another tool to a format name: lower case, spaces removed;
// "audiounit" and "component" are "au", "vst" is "vst2"; anything else that
// is no format name gives an empty text.
juce::String normalise(const juce::String& word);

// Not choosing, ticked, or kept for the product.
bool isWanted(const Settings& settings, const juce::String& productId, const juce::String& format);

// The formats kept for the product, or none.
juce::StringArray chosenFor(const Settings& settings, const juce::String& productId);

// An identifier that may name a product in the settings: isIdentifier and at
// most 64 characters.
bool isProductKey(const juce::String& id);

// The formats of the table, in table order, that the list holds ("au"
// left out when refused).
juce::StringArray inTableOrder(const juce::StringArray& names, bool refuseAu);

// The settings page's switch of one format while choosing: switched on, the
// ticked formats in table order ("au" left out on Windows); switched off,
// removed unless no other usable format stays ticked (on Windows "au" is
// not one). Other settings come back unchanged.
Settings switchFormat(const Settings& settings, const juce::String& name, bool on, bool windows);

// The formats the product keeps become the chosen ones it also offers (and
// that are allowed); an empty list drops the product. An invalid id changes
// nothing.
Settings withKept(const Settings& settings, const juce::String& productId, const juce::StringArray& chosen,
                  const juce::StringArray& offered, bool refuseAu);

// While choosing, the formats an install put each product in beyond those
// ticked are kept for it from then on (products named by an invalid id are
// left out). Other settings come back unchanged.
Settings withAddedKept(const Settings& settings, const PerProduct& added);

}  // namespace formats
}  // namespace torva::nexory
