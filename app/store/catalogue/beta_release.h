#pragma once
// Release stages and beta releases: the stage of a product, its beta release
// record, the merge of the beta catalogue into the products, and where this
// computer stands against a product's beta.
#include <map>
#include <set>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/session.h"

namespace torva::nexory {

class BetaChoices;

namespace ui {

// "beta_public" 2, "beta_closed" 1 (shown as an alpha), anything else 0.
int stageOf(const ProductState& product);

// "Alpha {version}" for a closed beta, else "Beta {version}".
juce::String betaStageText(const ProductState& product, const juce::String& version);

juce::String betaVersion(const ProductState& product);       // "betaRelease"."version"
juce::String betaReleaseNotes(const ProductState& product);  // "betaRelease"."notes"

// The version of the public build: of "publicInstallation" when the product
// carries its beta build, else of its installation; "latestVersion" when
// that has none.
juce::String publicVersion(const ProductState& product);

struct BetaStage {
    // 0 none, 1 beta offered, 2 on the chosen beta, 3 ahead of the public
    // build without a beta to follow, 4 beta ended (the public build is newer).
    int state = 0;
    juce::String betaVersion;
    juce::String publicVersion;
    juce::String installedVersion;  // install states 2 to 6 only
};

BetaStage betaStage(const Session& session, const ProductState& product, BetaChoices& choices);
BetaStage betaStage(const Session& session, const ProductState& product);  // the process's choices

}  // namespace ui

namespace catalogue {

using BetaRecords = std::map<juce::String, juce::var>;  // product key -> checked beta record

// Products chosen for their beta whose beta record carries the beta build
// take it as their installation and keep the public one aside; a refused
// beta marks the product "betaRefused".
void applyBetaCatalogue(std::vector<ui::ProductState>& products, const std::set<juce::String>& chosen,
                        const BetaRecords& records);

// Some chosen product has a beta release: only then is the beta catalogue read.
bool anyChosenBetaRelease(const std::vector<ui::ProductState>& products, const std::set<juce::String>& chosen);

}  // namespace catalogue
}  // namespace torva::nexory
