#pragma once
// The featured product at the top of the plug-ins and software block pages:
// its cover fading into a card, its kind, name, creator and tagline, and a
// button to its page. While a search is typed it leaves the room to the
// results (only the page's title line when it heads the page).
#include <memory>

#include "app/look/screen.h"
#include "app/pages/catalogue/catalogue_view.h"

namespace torva::nexory::ui {

class HeroBlock : public Block {
public:
    HeroBlock(Actions& actions, const Session& session, CatalogueView& view, const layout::Block& block, bool first);

    int arrange(int width) override;
    int after() override { return product != nullptr ? 24 : 12; }
    void paint(juce::Graphics& g) override;

    const ProductState* featured() const { return product; }
    bool isStacked() const { return stacked; }
    juce::Rectangle<float> cardBox() const { return card; }
    juce::Rectangle<float> pictureBox() const { return picture; }
    juce::Rectangle<float> textBox() const { return column; }
    Clickable* viewButton() const { return action.get(); }
    Clickable* creatorButton() const { return creatorLink.get(); }

private:
    float kindHeight() const;
    float contentHeight(int width, float pictureWidth, bool right) const;
    juce::Rectangle<float> columnFor(int width, float pictureWidth, bool right) const;

    CatalogueView& view;
    const ProductState* product = nullptr;
    bool first;
    bool stacked = false;
    std::unique_ptr<Clickable> action;
    std::unique_ptr<Clickable> creatorLink;
    juce::Rectangle<float> card, picture, column;
};

}  // namespace torva::nexory::ui
