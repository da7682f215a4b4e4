/*
 * Builds the product header's sentences from the installed copies, the install state, the running
 * operation and the offer. The functions keep no state and return an empty string when there is
 * nothing to say, which callers use to leave a line out. The tests run in order of priority, so
 * moving one changes which sentence wins.
 */
#include "app/pages/product/header_texts.h"

#include "app/look/text_lookup.h"
#include "app/look/translation.h"

namespace torva::nexory::ui {

juce::String installedCopies(const Installed& installed, const juce::String& productId, bool onlyExcluded) {
    juce::StringArray items;
    for (const auto& copy : installed.copies) {
        if (copy.productId != productId || (onlyExcluded && !copy.excluded))
            continue;
        const juce::String version = copy.version.isNotEmpty() ? copy.version : juce::String("version inconnue");
        // Copies that differ only in path or in letter case collapse: two "1.2.0" copies in vst3
        // give one "1.2.0 (VST3)".
        items.addIfNotAlreadyThere(version + " (" + copy.format.toUpperCase() + ")", true);
    }
    return items.joinIntoString(", ");
}

juce::String detectedLine(const Installed& installed, const juce::String& productId, bool hasBuild) {
    // Excluded copies are looked for first and win even when a build is on offer; the full list
    // shows only without a build.
    const juce::String former = installedCopies(installed, productId, true);
    if (former.isNotEmpty())
        return textWith(Text::installOldEditions, {{"list", former}});
    const juce::String all = installedCopies(installed, productId, false);
    if (all.isNotEmpty() && !hasBuild)
        return textWith(Text::installDetected, {{"list", all}});
    return {};
}

juce::String folderOf(const juce::String& path) {
    // A missing separator counts as -1, so the larger index is the last separator of either kind.
    // "C:\a/b.vst3" gives "C:\a", and a bare file name gives an empty string.
    const int at = std::max(path.lastIndexOfChar('\\'), path.lastIndexOfChar('/'));
    return at >= 0 ? path.substring(0, at) : juce::String();
}

juce::String statusLine(const InstallState& install, const InstallProgress& progress, const juce::String& productId) {
    // The id must not be empty, since an empty one would match the empty subject of a progress
    // that concerns no product.
    if (progress.subject == productId && productId.isNotEmpty() && !progress.succeeded)
        return appearance::translate(progress.text);
    // Sentences joined by one space, whichever of them are missing.
    juce::StringArray parts;
    if (install.installedVersion.isNotEmpty())
        parts.add(textWith(Text::installVersion, {{"version", install.installedVersion}}));
    switch (install.state) {
        case 2: parts.add(text(Text::installUpToDate)); break;
        case 5: parts.add(text(Text::installNoDowngrade)); break;
        case 6:
            // When conflicts are the only reason for this state, nothing is added here and the
            // folders sentence below explains it.
            if (!install.conflictOnly)
                parts.add(text(install.someExcluded ? Text::installLegacyAvailable : Text::installDifferentBuild));
            break;
        // Replaces the whole list, so the installed version added above goes too.
        case 0: parts = juce::StringArray(text(Text::installScanning)); break;
        default: break;
    }
    if (!install.conflicts.empty()) {
        juce::StringArray folders;
        for (const auto& copy : install.conflicts)
            folders.add(folderOf(copy.path));
        parts.add(textWith(Text::installConflict, {{"folders", folders.joinIntoString(", ")}}));
    }
    const int state = install.state;
    if (install.someExcluded && (state == 1 || state == 3 || state == 4 || state == 6))
        parts.add(text(Text::installLegacyKept));
    // A text that is blank after trimming is removed, otherwise the join would leave two spaces in
    // a row.
    parts.trim();
    parts.removeEmptyStrings();
    return parts.joinIntoString(" ");
}

juce::String availabilityLine(const ProductState& product) {
    // The build's own version comes before the deployment state, even if that state says
    // unavailable.
    if (product.hasInstallation())
        return textWith(Text::productVersion, {{"version", product.installation().getProperty("version", {}).toString()}});
    const juce::String state = product.field("deploymentState");
    if (state == "awaiting_first_delivery")
        return text(Text::productAwaiting);
    if (state == "unavailable")
        return text(Text::productUnavailable);
    if (state == "available")
        return textWith(Text::productVersion, {{"version", product.field("latestVersion")}});
    return {};
}

PanelFigures panelFigures(const offer::Offer& o) {
    // Either field is enough for the offer's own pair to win, so one of the two may come back
    // empty.
    if (o.figureLabel.isNotEmpty() || o.figure.isNotEmpty())
        return {o.figureLabel, o.figure};
    // Reached only by an offer without a figure of its own; kinds not listed leave the panel's
    // kicker and figure empty.
    switch (o.kind) {
        case 8: return {text(Text::productLabelUpdate), o.title};
        case 7: return {text(Text::productLabelComputer), text(Text::cardInstalled)};
        case 6: return {text(Text::productLabelComputer), text(Text::filterTodo)};
        default: return {};
    }
}

}  // namespace torva::nexory::ui
