/*
 * Decides which plug-in formats are wanted, from the ticked formats and the extra ones kept per
 * product. isWanted is the central question, and withAddedKept asks it before it grows a list. The
 * functions that change something take the settings by const reference and return a changed copy,
 * so the caller has to store the result. Changed lists pass through inTableOrder, which gives
 * equal choices equal lists for the comparison below.
 */
#include "app/store/formats/format_settings.h"

#include "app/core/text_checks.h"
#include "app/store/formats/builds.h"

namespace torva::nexory::formats {

bool Settings::operator==(const Settings& other) const {
    return choosing == other.choosing && ticked == other.ticked && kept == other.kept &&
           afterMigrationDone == other.afterMigrationDone && afterMigrationKept == other.afterMigrationKept;
}

bool isKnown(const juce::String& name) {
    for (const char* known : table)
        if (name == known) return true;
    return false;
}

// Case and spaces go first, so "Audio Unit" becomes "audiounit" and then "au", and "VST 3" becomes
// "vst3". Plain "VST" means "vst2"; an unknown word gives an empty text.
juce::String normalise(const juce::String& word) {
    const juce::String folded = word.toLowerCase().removeCharacters(" ");
    if (folded == "audiounit" || folded == "component") return "au";
    if (folded == "vst") return "vst2";
    return isKnown(folded) ? folded : juce::String();
}

// While the user is not choosing, every format is wanted, even one outside the table. Otherwise a
// tick counts for all products and a kept format for its own product only.
bool isWanted(const Settings& settings, const juce::String& productId, const juce::String& format) {
    if (!settings.choosing || settings.ticked.contains(format)) return true;
    const auto kept = settings.kept.find(productId);
    return kept != settings.kept.end() && kept->second.contains(format);
}

// Gives the kept list even while choosing is off, and without the ticked formats.
juce::StringArray chosenFor(const Settings& settings, const juce::String& productId) {
    const auto kept = settings.kept.find(productId);
    return kept == settings.kept.end() ? juce::StringArray() : kept->second;
}

bool isProductKey(const juce::String& id) {
    return id.length() <= 64 && isIdentifier(id.toStdString());
}

// Walks the table and not the input, so duplicates and unknown names fall away along with the
// order.
juce::StringArray inTableOrder(const juce::StringArray& names, bool refuseAu) {
    juce::StringArray ordered;
    for (const char* name : table)
        if (!(refuseAu && juce::String(name) == "au") && names.contains(name)) ordered.add(name);
    return ordered;
}

Settings switchFormat(const Settings& settings, const juce::String& name, bool on, bool windows) {
    const auto usable = [windows](const juce::String& format) { return ui::isAllowedFormat(format, windows); };
    if (!settings.choosing || !usable(name)) return settings;
    Settings changed = settings;
    if (on) {
        juce::StringArray wanted = settings.ticked;
        wanted.add(name);
        changed.ticked = inTableOrder(wanted, windows);
        return changed;
    }
    bool anotherTicked = false;
    // The last usable tick cannot be switched off. A ticked "au" does not count on Windows: with
    // "au" and "vst3" ticked there, switching "vst3" off returns the settings unchanged.
    for (const auto& ticked : settings.ticked) anotherTicked = anotherTicked || (ticked != name && usable(ticked));
    if (!anotherTicked) return settings;
    changed.ticked.removeString(name);
    return changed;
}

Settings withKept(const Settings& settings, const juce::String& productId, const juce::StringArray& chosen,
                  const juce::StringArray& offered, bool refuseAu) {
    if (!isProductKey(productId)) return settings;
    juce::StringArray keep;
    // A chosen format that is not offered is dropped without notice.
    for (const auto& format : chosen)
        if (offered.contains(format)) keep.add(format);
    keep = inTableOrder(keep, refuseAu);
    Settings changed = settings;
    // An empty choice erases the entry instead of storing an empty list, since the two would
    // compare as different settings.
    if (keep.isEmpty())
        changed.kept.erase(productId);
    else
        changed.kept[productId] = keep;
    return changed;
}

Settings withAddedKept(const Settings& settings, const PerProduct& added) {
    Settings grown = settings;
    if (!grown.choosing) return grown;
    for (const auto& [productId, list] : added) {
        if (!isProductKey(productId)) continue;
        auto chosen = chosenFor(grown, productId);
        bool more = false;
        // Formats already ticked or kept are passed over. `grown` changes only after this loop, so
        // a format listed twice is added twice here, and inTableOrder reduces it to one.
        for (const auto& format : list)
            if (isKnown(format) && !isWanted(grown, productId, format)) {
                chosen.add(format);
                more = true;
            }
        // "au" is not refused here, so it stays when it was already kept or is being added.
        if (more) grown.kept[productId] = inTableOrder(chosen, false);
    }
    return grown;
}

}  // namespace torva::nexory::formats
