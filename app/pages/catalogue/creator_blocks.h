#pragma once
// The blocks of the creators page (its title with a search field, and one
// tile per creator) and of one creator's page (the header with its cover,
// logo, name and tagline; the description; the buttons to the creator's
// website and networks). A creator is read from the "creator" object of one
// of its products.
#include <memory>
#include <vector>

#include "app/look/screen.h"
#include "app/pages/catalogue/search_field.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

// "{n} products", "{n} product" or "No products".
juce::String productCountText(int count);

// A creator's address when it may get a button: https only, at most 500
// characters, no backslash, nothing at or below the space nor delete, and a
// host without "@" or "%"; else empty.
juce::String creatorLinkAddress(const juce::String& address);

// Up to two letters: the first of each word of the name cut at " ", "." and "-".
juce::String creatorInitials(const juce::String& name);

// The columns of the creators grid: 1 below 484, 2 below 716, else 3, or
// more when tiles would pass 448.
int creatorColumns(int width, int gap);

void paintCreatorCover(juce::Graphics& g, const Session& session, const ProductState& product,
                       juce::Rectangle<float> box);
void paintCreatorLogo(juce::Graphics& g, const Session& session, const ProductState& product,
                      juce::Rectangle<float> box, juce::Colour ring);

class CreatorHeaderBlock : public Block {
public:
    CreatorHeaderBlock(Actions& actions, const Session& session, const ProductState* product);

    int arrange(int width) override;
    int after() override { return 18; }
    void paint(juce::Graphics& g) override;

    juce::Rectangle<float> coverBox() const { return cover; }

private:
    const ProductState* product;
    std::unique_ptr<Clickable> backLink;
    juce::Rectangle<float> cover, logo, name, tagline;
};

class CreatorAboutBlock : public Block {
public:
    CreatorAboutBlock(Actions& actions, const Session& session, juce::String text);

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;

private:
    juce::String text;
};

class CreatorLinksBlock : public Block {
public:
    CreatorLinksBlock(Actions& actions, const Session& session, const ProductState& product);

    int arrange(int width) override;
    int after() override { return 28; }

    const std::vector<Clickable*>& buttons() const { return links; }

private:
    std::vector<Clickable*> links;
};

class CreatorsTitleBlock : public Block {
public:
    CreatorsTitleBlock(Actions& actions, const Session& session, juce::String& search,
                       std::function<void(const juce::String&)> onSearch);

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;

    shelves::Search& field() { return searchField; }

private:
    juce::String& search;
    std::function<void(const juce::String&)> onSearch;
    shelves::Search searchField;
};

class CreatorsGridBlock : public Block {
public:
    CreatorsGridBlock(Actions& actions, const Session& session, const juce::String& search);

    int arrange(int width) override;
    int before() override { return 36; }
    void paint(juce::Graphics& g) override;

    int shownCount() const { return count; }
    const std::vector<std::unique_ptr<Clickable>>& tileList() const { return tiles; }
    // The products of the tile's creator.
    int productsOf(std::size_t tile) const { return counts[tile]; }

private:
    const juce::String& search;
    std::vector<std::unique_ptr<Clickable>> tiles;
    std::vector<juce::String> searchTexts;
    std::vector<int> counts;
    int count = 0;
};

}  // namespace torva::nexory::ui
