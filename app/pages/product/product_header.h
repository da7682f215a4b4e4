#pragma once
// The top of a product page in one block: a back link to the catalogue,
// the cover with its stage badge, the kind, name, creator, category and
// tagline, the offer panel (kicker, figure, note, format chips, offer
// buttons, details button; a price and its promotion for a product for
// sale), the beta panel, the advice after an update a DAW held, the details
// panel (versions, install status, copies found here, library and uninstall
// links), the release notes and the overview, with static texts for screen
// readers. Built with its page; what it computes at construction is a
// snapshot until the next catalogue read or operation end.
#include <map>
#include <memory>
#include <vector>

#include "app/actions/install_progress.h"
#include "app/look/screen.h"
#include "app/look/spoken.h"
#include "app/pages/product/beta_part.h"
#include "app/store/catalogue/offer_state.h"

namespace torva::nexory::ui {

class ProductHeaderBlock : public Block {
public:
    ProductHeaderBlock(Actions& actions, const Session& session, const ProductState* product, juce::String overview,
                       juce::String notesTitle, juce::String notes);
    ~ProductHeaderBlock() override;

    int arrange(int width) override;
    int after() override { return 40; }
    void paint(juce::Graphics& g) override;

    // The product whose details panel is open, and the formats picked on the
    // chips for the next install, per product; kept for the process, one set
    // for the main view and one for the read-only preview.
    static juce::String& openDetails(bool publicView);
    static std::map<juce::String, juce::StringArray>& formatChoices(bool publicView);

    // What the block shows, for its owner and its tests.
    const juce::String& status() const { return statusLine; }
    const juce::String& detected() const { return detectedLine; }
    const juce::String& releaseNotes() const { return notes; }
    const juce::String& overviewText() const { return overview; }
    juce::String detailsText() const;
    juce::String noteText() const { return offer.detail; }
    const BetaStage& betaState() const { return beta; }
    Clickable* back() const { return backLink; }
    Clickable* creator() const { return creatorLink; }
    Clickable* details() const { return detailsButton; }
    Clickable* library() const { return libraryLink; }
    Clickable* uninstall() const { return uninstallLink; }
    Clickable* primary() const { return primaryButton; }
    Clickable* secondary() const { return secondaryButton; }
    Clickable* betaControl() const { return betaButton; }
    const std::vector<Clickable*>& chips() const { return formatChips; }
    // The formats the chips pick now (pick mode).
    juce::StringArray pickedFormats() const;
    // Seams only tests use: the texts of the beta button and line.
    juce::String betaButtonText() const;
    juce::String betaLine() const;
    juce::Rectangle<float> coverBox() const { return cover; }
    juce::Rectangle<float> titleBox() const { return titleRect; }
    juce::Rectangle<float> panelBox() const { return panel; }
    juce::Rectangle<float> rowLineArea() const { return rowLineBox; }
    const juce::String& rowLineText() const { return rowLine; }
    juce::Rectangle<float> betaBox() const { return betaPanel; }
    juce::Rectangle<float> detailsBox() const { return detailsPanel; }
    float titleFontSize() const { return titleSize; }
    bool detailsShown() const;

private:
    void makeOfferButtons(const juce::String& productId);
    Clickable* offerButton(offer::Do action, bool first, const juce::String& productId);
    void makeFormatChips(const juce::String& productId);
    void makeBetaBlock(const Session& session, const juce::String& productId);
    void speakHeader();
    juce::String stageText() const;
    juce::String availability() const;
    bool installsOutside() const;

    void paintPanel(juce::Graphics& g);
    void paintBetaPanel(juce::Graphics& g);
    void paintSubtitle(juce::Graphics& g);

    const ProductState* product;
    juce::String overview;
    juce::String notesTitle;
    juce::String notes;
    juce::String detectedLine;
    juce::String statusLine;
    juce::String productId;
    Clickable* backLink = nullptr;
    Clickable* creatorLink = nullptr;
    Clickable* detailsButton = nullptr;
    Clickable* libraryLink = nullptr;
    Clickable* uninstallLink = nullptr;
    Clickable* primaryButton = nullptr;
    Clickable* secondaryButton = nullptr;
    offer::Offer offer;
    Promotion promo;
    InstallProgress progress;
    std::vector<Clickable*> formatChips;
    bool chipsSaved = false;  // the chips change the kept formats rather than the pick
    float titleSize = 36.0f;
    float figureSize = 38.0f;
    bool pictureBanner = false;
    juce::String kicker, figure;

    // Beta panel.
    BetaStage beta;
    std::function<BackProgress()> backProgress;
    bool betaBusy = false;
    Clickable* betaButton = nullptr;
    juce::String betaText;
    juce::String shownVersion;
    juce::String betaNotes;
    bool onBeta = false;

    // Under the offer's buttons: that the download no longer progresses, or
    // how the last try failed.
    juce::String rowLine;
    bool rowLineFailure = false;
    juce::Rectangle<float> cover, column, titleRect, subtitle, panel, kickerBox, figureBox, noteBox, rowLineBox, adviceBox,
        detailsPanel, betaPanel, betaKicker, betaFigure, betaNotesBox, betaProgressLine;
    float taglineTop = 0.0f, textWidth = 0.0f, notesTop = 0.0f, overviewTop = 0.0f, dividerY = -1.0f;

    std::vector<std::unique_ptr<Spoken>> nodes;
    Spoken* goneNode = nullptr;
    Spoken* titleNode = nullptr;
    Spoken* taglineNode = nullptr;
    Spoken* offerNode = nullptr;
    Spoken* noteNode = nullptr;
    Spoken* promoNode = nullptr;
    Spoken* detailsNode = nullptr;
    Spoken* overviewNode = nullptr;
    Spoken* notesNode = nullptr;
    Spoken* adviceNode = nullptr;
    Spoken* betaNode = nullptr;

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace torva::nexory::ui
