/*
 * Builds the rows the preferences show for install folders and applies a folder the user picks.
 * Outside knowledge comes through optional callbacks, each tested before use. applyChoice checks
 * the folder, changes the settings in place and then saves them, while refusalOf runs the same
 * check without changing anything.
 */
#include "app/store/folders/folder_choice.h"

#include "app/look/text_lookup.h"
#include "app/store/folders/folder_path.h"
#include "app/store/folders/folder_verdicts.h"

namespace torva::nexory::folders {

ui::FoldersView viewOf(const Settings& settings, const ui::Installed& installed, const Computer& computer) {
    ui::FoldersView view;
    view.chosenOn = settings.enabled;
    for (const char* name : choosable) {
        const juce::String format(name);
        const juce::String usual = computer.usual ? computer.usual(format) : juce::String();
        // A format without a known usual folder gets no row, even if a folder was chosen for it.
        if (usual.isEmpty()) continue;
        ui::FoldersView::Row row;
        row.format = format;
        const auto chosen = folderFor(settings, name);
        row.usual = !chosen.has_value();
        row.folder = chosen ? juce::String(*chosen) : usual;
        row.refused = chosen && computer.verdict && computer.verdict(row.folder, false) != 0;
        // Reminds only while chosen folders are switched on and the accepted folder in use is not
        // a usual one.
        row.remind = view.chosenOn && !row.refused && computer.isUsual && !computer.isUsual(format, row.folder);
        if (!row.refused && computer.toMove) row.toMove = computer.toMove(format, installed, settings);
        view.rows.push_back(row);
    }
    return view;
}

namespace {

bool isUsualFolder(const juce::String& format, const std::string& path, const ChoiceCalls& calls) {
    const juce::String usual = calls.usual ? calls.usual(format) : juce::String();
    return usual.isNotEmpty() && FolderPath::sameFolder(path, usual.toStdString(), true);
}

}  // namespace

juce::String refusalOf(const juce::String& format, const std::string& path, const ChoiceCalls& calls) {
    // The usual folder is accepted before any verdict is asked for.
    if (isUsualFolder(format, path, calls)) return {};
    // Zero means accepted. With no verdict callback the value is 1, whereas viewOf then shows the
    // folder as not refused.
    const int verdict = calls.verdict ? calls.verdict(juce::String::fromUTF8(path.c_str()), true) : 1;
    return verdict != 0 ? ui::text(verdictText(verdict)) : juce::String();
}

ChoiceResult applyChoice(Settings& settings, const juce::String& format, const std::string& path,
                         const ChoiceCalls& calls) {
    // The folder given up stays known: copies placed there are found, moved and removed later.
    if (isUsualFolder(format, path, calls)) {
        // Runs before the entry is erased, while the settings still hold the folder being given
        // up; the other branch keeps the same order.
        giveWay(settings, format, {});
        settings.folders.erase(format);  // the usual folder needs no entry
    } else {
        const juce::String refusal = refusalOf(format, path, calls);
        // Returns before anything is changed, so a refused folder leaves the previous choice in
        // place.
        if (refusal.isNotEmpty()) {
            if (calls.say) calls.say(refusal);
            return ChoiceResult::refused;
        }
        const juce::String picked = juce::String::fromUTF8(path.c_str());
        giveWay(settings, format, picked);
        settings.folders[format] = picked;
    }
    // The settings already hold the new choice when saving fails or no save callback exists;
    // notSaved reports that, and nothing is said to the user here.
    const bool saved = calls.save && calls.save();
    if (saved && calls.say) calls.say(ui::textWith(ui::Text::prefFoldersSaved, {{"format", format.toUpperCase()}}));
    return saved ? ChoiceResult::saved : ChoiceResult::notSaved;
}

}  // namespace torva::nexory::folders
