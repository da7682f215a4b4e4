#pragma once
// The six catalogue pages made of the blocks their page layout lists: the
// software page and the block variant of the plug-ins page, the product
// page, the creators page, a creator's page and the library page. Each
// gathers its own state from the session, then builds its blocks; state
// that must outlive a page lives in the session (the search text).
#include <functional>
#include <vector>

#include "app/look/screen.h"
#include "app/pages/catalogue/catalogue_view.h"

namespace torva::nexory::ui {

class PluginsPage : public BlockScreen {
public:
    PluginsPage(Actions& actions, const Session& session, const juce::String& argument, bool software);

    std::unique_ptr<Block> makeBlock(const layout::Block& block) override;
    const CatalogueView& catalogueView() const { return view; }

protected:
    void refreshBlocks();

    CatalogueView view;
    juce::String pageId;
};

class SoftwarePage : public PluginsPage {
public:
    SoftwarePage(Actions& actions, const Session& session, const juce::String& argument);
};

class ProductPage : public BlockScreen {
public:
    ProductPage(Actions& actions, const Session& session, const juce::String& productId);

    std::unique_ptr<Block> makeBlock(const layout::Block& block) override;

    const ProductState* product;
};

class CreatorsPage : public BlockScreen {
public:
    CreatorsPage(Actions& actions, const Session& session, std::function<void(const juce::String&)> onSearch);

    std::unique_ptr<Block> makeBlock(const layout::Block& block) override;

    juce::String search;
    std::function<void(const juce::String&)> onSearch;
};

class CreatorPage : public BlockScreen {
public:
    CreatorPage(Actions& actions, const Session& session, const juce::String& creatorId);

    std::unique_ptr<Block> makeBlock(const layout::Block& block) override;

    const ProductState* creator = nullptr;
    std::vector<const ProductState*> products;
};

class LibraryPage : public BlockScreen {
public:
    LibraryPage(Actions& actions, const Session& session);

    std::unique_ptr<Block> makeBlock(const layout::Block& block) override;

private:
    LibraryView view;
};

}  // namespace torva::nexory::ui
