#pragma once
// A finished diagnostic's advice as the help screens show it: the card of
// each coded tip (title, text, button label and action), the label of a
// tip's button once the user acted on it, the headline of a run, what a
// tip's button does, the six progress parts of a running diagnostic and the
// installed products the plug-in chooser offers. No state of its own: the
// state is the help state's.
#include <set>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/diagnostic/advice/client_advice.h"
#include "app/look/text_lookup.h"
#include "app/support/help_state.h"

namespace torva::nexory::ui {

struct Actions;
struct Session;

enum class TipAction : int {
    none = 0,
    checkAgain = 1,
    download = 2,
    restartAgent = 3,
    clockSettings = 4,
    firewallSettings = 5,
    updateApp = 6,
    replaceFormer = 7,
    reinstall = 8,
    updatePlugin = 11,
    showFolder = 12,
    downloadPage = 13,
    migration = 14,
    backgroundSettings = 15,
};

struct TipCard {
    juce::String title;
    juce::String text;
    juce::String actionLabel;
    TipAction action = TipAction::checkAgain;
};

// The headline of a finished run.
struct HelpSummary {
    juce::String title;
    juce::String text;
    const diagnostic::ClientAdvice* tip = nullptr;  // the first tip, or null
    bool fixed = false;
    bool partial = false;
    juce::String subtitle;
};

// `installerPageUsable`: the help state's download page address passes the address rules.
TipCard tipCard(const diagnostic::ClientAdvice& tip, bool installerPageUsable);
// Empty when the tip has no button.
juce::String tipButtonLabel(const HelpState& state, const diagnostic::ClientAdvice& tip, const TipCard& card);
HelpSummary helpFacts(const HelpState& state);
// installerPageUsable for the help state.
bool installerPageUsable(const HelpState& state);

// The installed products for the plug-in chooser, sorted by label.
HelpPlugins productsForHelp(const Session& session);

}  // namespace torva::nexory::ui

namespace torva::nexory::help {

struct ProgressPart {
    ui::Text text;
    std::vector<std::string> keys;
};

// The six parts the running step shows, in order.
const std::vector<ProgressPart>& sections();
// Every key of the part is among the finished sections.
bool partDone(const ProgressPart& part, const std::set<std::string>& done);

// Performs the tip's action; `actions` may be null.
void actOnTip(ui::HelpState& state, ui::Actions* actions, const diagnostic::ClientAdvice& tip);

}  // namespace torva::nexory::help
