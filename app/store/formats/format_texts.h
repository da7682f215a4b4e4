#pragma once
// Texts built from format names: labels, lists with their "and", the hosts
// that read a format, the notes under a format row of the preferences and
// the question before formats are uninstalled.
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/formats/format_settings.h"

namespace torva::nexory {

namespace formats {

// "AU", "VST2", otherwise the name in upper case.
juce::String label(const juce::String& name);

// The labels in a list: one as it is; more with ", " and the language's
// "and" before the last. With an article, French puts "l’" before AU and AAX
// and "le " before the others; English has none.
juce::String displayName(const juce::StringArray& names, bool withArticle);

// The hosts that read a format ("Pro Tools, if it’s on this PC" for AAX on
// Windows).
juce::String dawHint(const juce::String& name, bool windows);

// What the preferences' format rows note for the moment: the format whose
// untick was just refused because it was the last one ticked, whether the
// removal confirmation is (or should be) open, and whether the last removal
// stopped because a DAW held a file. Answering the confirmation clears both
// flags.
struct Current {
    juce::String refused;
    bool confirming = false;
    bool dawHeld = false;
};
Current& current();  // message thread only

struct Note {
    juce::String text;
    bool warning = false;
};
// The notes under one row, in their order.
std::vector<Note> rowNotes(const ui::FormatsView::Row& row);

// "Uninstall {formats} from {product}?" for one product, "… from {n}
// plugins?" for more.
juce::String removalQuestion(const juce::StringArray& formatsToRemove, const juce::StringArray& productsToRemove);

}  // namespace formats

namespace ui {

// The text before the first space; empty when there is none. A seam only
// tests use: the outcome summary keeps a one-word detail whole instead.
juce::String firstWord(const juce::String& text);

}  // namespace ui
}  // namespace torva::nexory
