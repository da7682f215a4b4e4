/*
 * Turns format names and a preferences row's counts into display text, with the wording taken from
 * the text table at each call. The functions build on each other: labels form lists, and a list
 * goes into the removal question. The only shared state is the object from current(), whose
 * refused name decides which row shows the refusal note.
 */
#include "app/store/formats/format_texts.h"

#include "app/look/language.h"
#include "app/look/text_lookup.h"

namespace torva::nexory {

namespace formats {

using ui::Text;

juce::String label(const juce::String& name) {
    if (name == "au") return "AU";
    if (name == "vst2") return "VST2";
    return name.toUpperCase();
}

juce::String displayName(const juce::StringArray& names, bool withArticle) {
    const bool french = appearance::currentLanguage == appearance::Language::french;
    juce::StringArray labels;
    for (const auto& name : names) {
        juce::String text = label(name);
        // The article follows the format name, not the label. In French, "au" and "vst3" become
        // "l’AU" and "le VST3".
        if (withArticle && french) text = (name == "au" || name == "aax" ? juce::String::fromUTF8("l\xe2\x80\x99") : "le ") + text;
        labels.add(text);
    }
    // An empty list gives an empty text; past this line at least two labels exist, so taking the
    // last one is valid.
    if (labels.size() <= 1) return labels.joinIntoString("");
    const juce::String last = labels.strings.getLast();
    labels.remove(labels.size() - 1);
    return labels.joinIntoString(", ") + " " + ui::text(Text::prefFormatsAnd) + " " + last;
}

juce::String dawHint(const juce::String& name, bool windows) {
    if (name == "au") return ui::text(Text::prefFormatsDawAu);
    if (name == "vst3") return ui::text(Text::prefFormatsDawVst3);
    if (name == "aax") return ui::text(windows ? Text::prefFormatsDawAaxWin : Text::prefFormatsDawAaxMac);
    if (name == "clap") return ui::text(Text::prefFormatsDawClap);
    // Any name not matched above gets this text, not only "vst2".
    return ui::text(Text::prefFormatsDawVst2);
}

Current& current() {
    static Current note;
    return note;
}

std::vector<Note> rowNotes(const ui::FormatsView::Row& row) {
    std::vector<Note> notes;
    if (current().refused.isNotEmpty() && current().refused == row.name) notes.push_back({ui::text(Text::prefFormatsLast), true});
    if (row.name == "au" && !row.ticked) notes.push_back({ui::text(Text::prefFormatsAuWarn), true});
    // Unticked rows report leftovers and ticked rows report gaps, never both: unticked with
    // stillInstalled 3 and missing 2 gives only the note with 3.
    if (!row.ticked) {
        if (row.stillInstalled == 1)
            notes.push_back({ui::text(Text::prefFormatsStillOne), false});
        else if (row.stillInstalled > 1)
            notes.push_back({ui::textWith(Text::prefFormatsStill, {{"n", juce::String(row.stillInstalled)}}), false});
        return notes;
    }
    if (row.missing == 1)
        notes.push_back({ui::text(Text::prefFormatsMissingOne), false});
    else if (row.missing > 1)
        notes.push_back({ui::textWith(Text::prefFormatsMissing, {{"n", juce::String(row.missing)}}), false});
    return notes;
}

juce::String removalQuestion(const juce::StringArray& formatsToRemove, const juce::StringArray& productsToRemove) {
    const juce::String formatList = displayName(formatsToRemove, true);
    if (productsToRemove.size() == 1)
        return ui::textWith(Text::prefFormatsAskOne, {{"formats", formatList}, {"product", productsToRemove[0]}});
    return ui::textWith(Text::prefFormatsAskMany, {{"formats", formatList}, {"n", juce::String(productsToRemove.size())}});
}

}  // namespace formats

namespace ui {

juce::String firstWord(const juce::String& text) {
    // A leading space also gives an empty text, since the cut is then at 0.
    const int space = text.indexOfChar(' ');
    return space < 0 ? juce::String() : text.substring(0, space);
}

}  // namespace ui
}  // namespace torva::nexory
