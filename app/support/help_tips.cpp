/*
 * Turns the coded tips of a finished diagnostic into cards, a headline and actions, and lists
 * installed products for the help form's chooser. tipCard maps a tip's code to its texts and one
 * TipAction; the headline and actOnTip both go through it, so what the user reads and what the
 * button does come from one table. actOnTip hands the work to the help state, the shell's actions
 * or the link opener, then marks the tip as acted on, which turns its button into a fresh check.
 * Between calls only the constant table of progress parts is kept here.
 */
#include "app/support/help_tips.h"

#include <algorithm>

#include "app/actions/actions.h"
#include "app/core/text_checks.h"
#include "app/install/failure_texts.h"
#include "app/look/translation.h"
#include "app/store/formats/builds.h"
#include "app/store/folders/folder_verdicts.h"
#include "app/store/catalogue/session.h"
#include "app/support/help_services.h"
#include "platform/files/files.h"

namespace torva::nexory::ui {
namespace {

// Product names and folders can hold characters beyond ASCII, which juce::String's plain char
// constructor does not accept, so the bytes are decoded as UTF-8 here.
juce::String utf8(const std::string& text) { return juce::String::fromUTF8(text.c_str()); }

juce::String formatShown(const std::string& word) {
    if (word == "au") return "AU";
    if (word == "vst2") return "VST2";
    // "vst3" becomes "VST3"; an empty word stays empty, for tips that concern no format.
    return utf8(word).toUpperCase();
}

// Carries the values a card's texts can name, so a case in tipCard gives only the text's number.
// The fields are read at each call, so they must be set before the first text is filled. Here n is
// the tip's free gigabytes, not its count.
struct Filler {
    juce::String name, format, folder, n;
    juce::String operator()(Text number) const {
        return textWith(number, {{"name", name}, {"format", format}, {"folder", folder}, {"n", n}});
    }
};

// What the failure said on the product's row and in its toast, so one failure
// has one reason; else the installer's refusal for the tip's reason word. In
// the interface's language.
juce::String blockedText(const diagnostic::ClientAdvice& tip) {
    // Words already shown to the user win over the cause code; the code is turned into a failure
    // text only when tip.said is empty. Either one then passes through translate.
    const juce::String refusal = appearance::translate(
        !tip.said.empty()
            ? utf8(tip.said)
            : installFailureText(static_cast<int>(folders::causeOf(utf8(tip.cause))), utf8(tip.format), true));
    const juce::String write = text(Text::tipBlockedWrite);
    // The separating space is added only after a refusal, so an empty one leaves no leading blank.
    return refusal.isEmpty() ? write : refusal + " " + write;
}

}  // namespace

TipCard tipCard(const diagnostic::ClientAdvice& tip, bool installerPageUsable) {
    Filler fill;
    fill.name = utf8(tip.product);
    fill.format = formatShown(tip.format);
    fill.n = juce::String(tip.freeGb);
    // The folder text names the format itself, so it is filled first and the finished phrase then
    // goes into the card's text as one value. This has to follow the line that sets fill.format.
    // Each place other than "system-folder" gets the user folder's wording.
    fill.folder = textWith(tip.place == "system-folder" ? Text::tipFolderSystem : Text::tipFolderUserWin,
                           {{"format", fill.format}});
    const juce::String again = text(Text::helpCheckAgain);
    using A = TipAction;
    switch (tip.code) {
        // The download button needs a usable installer address; without one the same title and
        // text come with a button that checks again.
        case 0:
            return {fill(Text::helpTipDamagedTitle), fill(Text::helpTipDamaged),
                    installerPageUsable ? fill(Text::helpTipDamagedGo) : again,
                    installerPageUsable ? A::download : A::checkAgain};
        case 1:
            return {fill(Text::nexoryUpdateReinstallTitle), fill(Text::migrationServiceAbsent),
                    fill(Text::nexoryUpdateDownload), A::downloadPage};
        case 2:
            return {fill(Text::helpTipServiceOffTitle), fill(Text::helpTipServiceOff), fill(Text::helpTipSettingsGo),
                    A::backgroundSettings};
        case 3:
            return {fill(Text::helpTipStoppedTitle), fill(Text::helpTipStopped), fill(Text::helpTipStoppedGo),
                    A::restartAgent};
        case 4: return {fill(Text::helpTipStaleTitle), fill(Text::helpTipStale), again, A::checkAgain};
        // Shares its action with the cards that check again but carries its own label, so a label
        // alone does not tell the action.
        case 5:
            return {fill(Text::helpTipOfflineTitle), fill(Text::helpTipOffline), fill(Text::helpTipOfflineGo),
                    A::checkAgain};
        case 6:
            return {fill(Text::helpTipFirewallTitle), fill(Text::helpTipFirewall), fill(Text::helpTipSettingsGo),
                    A::firewallSettings};
        case 7:
            return {fill(Text::helpTipClockTitle), fill(Text::helpTipClock), fill(Text::helpTipSettingsGo),
                    A::clockSettings};
        case 8:
            return {fill(Text::helpTipNexoryOldTitle), fill(Text::helpTipNexoryOld), fill(Text::helpTipUpdateGo),
                    A::updateApp};
        case 9:
            return {fill(tip.runningFromDesktop ? Text::helpTipLogicTitle : Text::helpTipLogicElsewhereTitle),
                    fill(Text::helpTipLogic), again, A::checkAgain};
        case 10:
            // A count of 0 offers the migration; from 1 on the card reports a failed migration and
            // has no button.
            if (tip.count < 1)
                return {fill(Text::helpTipMigrationTitle), fill(Text::helpTipMigration), fill(Text::helpTipMigrationGo),
                        A::migration};
            return {fill(Text::helpTipMigrationFailedTitle), fill(Text::helpTipMigrationFailed), {}, A::none};
        case 11:
            return {fill(Text::helpTipFormerTitle), fill(Text::helpTipFormer), fill(Text::helpTipFormerGo),
                    A::replaceFormer};
        case 12: return {fill(Text::helpTipUnfinishedTitle), fill(Text::helpTipUnfinished), {}, A::none};
        case 13: return {fill(Text::tipBlockedTitle), blockedText(tip), {}, A::none};
        case 14:
            return {fill(Text::helpTipPluginDamagedTitle), fill(Text::helpTipPluginDamaged),
                    fill(Text::helpTipPluginDamagedGo), A::reinstall};
        case 15:
            // The button needs a folder to show. Without one the card changes its text as well as
            // dropping the button, so the words do not refer to a button that is absent.
            if (!tip.folder.empty())
                return {fill(Text::tipTakenTitle), fill(Text::tipTaken), fill(Text::tipTakenGo), A::showFolder};
            return {fill(Text::tipTakenTitle), fill(Text::tipTakenWrite), {}, A::none};
        case 16:
            return {fill(Text::tipIncompleteTitle), fill(Text::tipIncomplete), fill(Text::tipIncompleteGo),
                    A::reinstall};
        case 19:
            return {fill(Text::helpTipPluginOldTitle), fill(Text::helpTipPluginOld), fill(Text::helpTipUpdateGo),
                    A::updatePlugin};
        case 20: return {fill(Text::helpTipDiskTitle), fill(Text::helpTipDisk), again, A::checkAgain};
        // A code without a case, 17 for example, gives empty texts but still the checkAgain
        // action.
        default: return {{}, {}, {}, A::checkAgain};
    }
}

juce::String tipButtonLabel(const HelpState& state, const diagnostic::ClientAdvice& tip, const TipCard& card) {
    // Tested before the acted mark, so a card without a button stays without one whatever has been
    // marked.
    if (card.action == TipAction::none) return {};
    if (state.isActed(tip)) return text(Text::helpCheckAgain);
    return card.actionLabel;
}

// Drawing the headline and handling the click both ask this, so the two choose the same card for
// code 0 as long as installerPage is unchanged.
bool installerPageUsable(const HelpState& state) { return httpsLinkAllowed(state.installerPage.toStdString()); }

// The first match decides: a fixed tip, then no tips at all, then one tip, then several. The
// returned summary.tip points into state.advice, so it must not be used after those findings are
// replaced or changed.
HelpSummary helpFacts(const HelpState& state) {
    HelpSummary summary;
    if (state.fixedTip) {
        summary.title = text(Text::helpFixed);
        // Codes without a sentence of their own keep the headline and leave the text empty.
        // summary.tip stays null here, since a fixed problem has nothing left to act on.
        switch (state.fixedTip->code) {
            case 9: summary.text = textWithName(Text::helpFixedLogic, utf8(state.fixedTip->product)); break;
            case 8: summary.text = text(Text::helpFixedNexory); break;
            case 3: summary.text = text(Text::helpFixedAgent); break;
            case 5: summary.text = text(Text::helpFixedOffline); break;
            default: break;
        }
        summary.fixed = true;
        return summary;
    }
    const auto& tips = state.advice.clientAdvice;
    if (tips.empty()) {
        // Incompleteness matters only when no tip was found; a partial run that did find tips
        // shows them like a complete one.
        if (state.advice.incomplete) {
            summary.title = text(Text::helpPartial);
            summary.text = text(Text::helpPartialHint);
            summary.partial = true;
        } else {
            summary.title = text(Text::helpUnrecognised);
            summary.text = text(Text::helpUnrecognisedHint);
        }
        return summary;
    }
    const auto card = tipCard(tips.front(), installerPageUsable(state));
    if (tips.size() == 1) {
        summary.title = card.title;
        summary.text = card.text;
    } else {
        // With three tips the title is filled with n = 3, while the first tip gives its title as
        // the subtitle and its text as the body.
        summary.title = textWith(Text::helpSeveral, {{"n", juce::String(static_cast<int>(tips.size()))}});
        summary.text = card.text;
        summary.subtitle = card.title;
    }
    summary.tip = &tips.front();
    return summary;
}

HelpPlugins productsForHelp(const Session& session) {
    HelpPlugins plugins;
    // Copied from the session, so the chooser can tell an empty list from one that is not known
    // yet.
    plugins.ready = session.installed.known;
    std::set<juce::String> seen;
    for (const auto& copy : session.installed.copies) {
        // One product installed in two formats has two copies but gets one entry, from the first
        // copy that qualifies. The insert stands last on purpose: an excluded copy must not claim
        // the id and hide a later copy that counts.
        if (copy.productId.isEmpty() || copy.excluded || !seen.insert(copy.productId).second) continue;
        HelpPlugins::Entry entry;
        entry.productId = copy.productId;
        if (session.account.isNotEmpty())
            if (const auto* product = findProduct(session, copy.productId)) {
                entry.label = product->name;
                entry.coverPath = product->field("coverPath");
            }
        // Reached when signed out, when the catalogue lacks the product or when its name is empty.
        // The file name then serves: "C:\VST3\Echo 1.2.vst3" gives "Echo 1.2", as only the last
        // dot cuts. A path ending in a slash leaves no file name, and the product id is shown.
        if (entry.label.isEmpty()) {
            const juce::String path = copy.path.replaceCharacter('\\', '/');
            juce::String file = path.fromLastOccurrenceOf("/", false, false);
            if (file.containsChar('.')) file = file.upToLastOccurrenceOf(".", false, false);
            entry.label = file.isNotEmpty() ? file : copy.productId;
        }
        plugins.products.push_back(std::move(entry));
    }
    std::stable_sort(plugins.products.begin(), plugins.products.end(),
                     [](const HelpPlugins::Entry& a, const HelpPlugins::Entry& b) {
                         // Natural order ignoring case puts "Echo 2" before "Echo 10". Equal
                         // labels keep the order in which their copies were found.
                         return a.label.compareNatural(b.label, false) < 0;
                     });
    return plugins;
}

}  // namespace torva::nexory::ui

namespace torva::nexory::help {
namespace {

void notice(ui::Actions* actions, ui::Text number) {
    if (actions != nullptr && actions->say) actions->say(ui::text(number));
}

// The settings actions count as done even when the settings did not open:
// the screens then say so, and the button checks again.
void openSettings(ui::HelpState& state, const diagnostic::ClientAdvice& tip, const juce::String& target,
                  const juce::String& arguments, const char* detail) {
    // Drops the address of an earlier failed link, so the screens do not show it beside the
    // outcome of this attempt.
    state.failedLink.clear();
    const auto& open = services().openLink;
    // A missing opener counts as a failure, just like one that returns false.
    state.settingsFailed = !open || !open(target, arguments);
    if (state.settingsFailed) note("the settings did not open", detail);
    state.tell(false);
    state.markActed(tip);
}

}  // namespace

const std::vector<ProgressPart>& sections() {
    using ui::Text;
    // The keys are compared as exact strings with the finished sections, so a key spelled
    // differently would keep its part unfinished. The table is built once, and the returned
    // reference stays valid.
    static const std::vector<ProgressPart> parts{
        {Text::helpPartComputer, {"computer", "audio"}},
        {Text::helpPartNetwork, {"network"}},
        {Text::helpPartNexory, {"nexory"}},
        {Text::helpPartDaws, {"daws", "dawLogs", "systemLog"}},
        {Text::helpPartPlugins, {"plugins"}},
        {Text::helpPartCrashes, {"crashes"}},
    };
    return parts;
}

bool partDone(const ProgressPart& part, const std::set<std::string>& done) {
    // The DAW part needs "daws", "dawLogs" and "systemLog" together; with two of them it still
    // counts as running.
    return std::all_of(part.keys.begin(), part.keys.end(), [&](const std::string& key) { return done.count(key) > 0; });
}

void actOnTip(ui::HelpState& state, ui::Actions* actions, const diagnostic::ClientAdvice& tip) {
    // The second press on a tip whose action was carried out: it runs the diagnostic again instead
    // of repeating the action, matching the label from tipButtonLabel.
    if (state.isActed(tip)) {
        state.run(true);
        return;
    }
    const juce::String productId = juce::String::fromUTF8(tip.productId.c_str());
    using A = ui::TipAction;
    switch (ui::tipCard(tip, ui::installerPageUsable(state)).action) {
        case A::checkAgain: state.run(true); break;
        case A::download:
            // The mark is set only when the link opened, so after a failure the button still
            // offers the download.
            if (state.open(state.installerPage, "installer")) state.markActed(tip);
            break;
        case A::restartAgent:
            if (state.restartAgent && state.restartAgent())
                state.markActed(tip);
            else
                notice(actions, ui::Text::helpAgentRefused);
            break;
        case A::clockSettings: openSettings(state, tip, "ms-settings:dateandtime", {}, "date"); break;
        case A::firewallSettings:
            openSettings(state, tip, "control.exe", "/name Microsoft.WindowsFirewall /page pageConfigureApps",
                         "firewall");
            break;
        case A::backgroundSettings:
            openSettings(state, tip, "x-apple.systempreferences:com.apple.LoginItems-Settings.extension", {},
                         "login-items");
            break;
        case A::updateApp:
            if (actions != nullptr && actions->checkForUpdates) {
                // No result is taken from this call, so the tip is marked as soon as the request
                // is handed over.
                actions->checkForUpdates();
                state.markActed(tip);
                notice(actions, ui::Text::helpOnIt);
            } else {
                notice(actions, ui::Text::helpAgentRefused);
            }
            break;
        case A::replaceFormer:
            if (actions != nullptr && actions->startMigration && actions->startMigration())
                state.markActed(tip);
            else
                notice(actions, ui::Text::helpAgentRefused);
            break;
        case A::reinstall:
            // Unlike the update below, the reinstall reports whether it was accepted, and a
            // refusal leaves the tip unmarked so the user can press again.
            if (actions != nullptr && actions->supportReinstall && actions->supportReinstall(productId)) {
                state.markActed(tip);
                notice(actions, ui::Text::helpOnIt);
            } else {
                notice(actions, ui::Text::helpAgentRefused);
            }
            break;
        case A::updatePlugin:
            if (actions != nullptr && actions->install) {
                actions->install(productId);
                state.markActed(tip);
                notice(actions, ui::Text::helpOnIt);
            } else {
                notice(actions, ui::Text::helpAgentRefused);
            }
            break;
        case A::showFolder: {
            const juce::String folder = juce::String::fromUTF8(tip.folder.c_str());
            const auto& open = services().openLink;
            // The folder may have gone since the diagnostic ran, so it is looked up again at the
            // click before the opener gets it.
            if (folder.isNotEmpty() && platform::folderExists(tip.folder) && open && open(folder, {})) {
                state.markActed(tip);
            } else {
                if (const auto& log = services().log) log("help: the folder did not open (folder)");
                notice(actions, ui::Text::helpAgentRefused);
            }
            break;
        }
        case A::downloadPage:
            if (state.open(ui::storeSiteAddress(), "installer")) state.markActed(tip);
            break;
        case A::migration:
            // Starting comes first; resuming is tried when the start is not available or returns
            // false. Only when neither can be called with effect does the user see the refusal.
            if (actions != nullptr && actions->startMigration && actions->startMigration()) {
                state.markActed(tip);
            } else if (actions != nullptr && actions->resumeMigration) {
                actions->resumeMigration();
                state.markActed(tip);
            } else {
                notice(actions, ui::Text::helpAgentRefused);
            }
            break;
        case A::none: break;
    }
}

}  // namespace torva::nexory::help
