/*
 * Builds the catalogue's pages from blocks. Each page gathers its data and then calls build with a
 * page name; makeBlock turns a layout entry into a block, and null stands for a type the page does
 * not know or cannot fill. On the plugins, software and library pages the blocks share the page's
 * view, whose changed callback refreshes the blocks and lays the page out again. Pages hold a
 * reference to the session and some keep pointers into its products, so the session must outlive
 * them and those products must stay in place.
 */
#include "app/pages/catalogue/block_pages.h"

#include "app/look/text_lookup.h"
#include "app/pages/catalogue/catalogue_blocks.h"
#include "app/pages/catalogue/creator_blocks.h"
#include "app/pages/catalogue/hero_block.h"
#include "app/pages/catalogue/layout_blocks.h"
#include "app/pages/catalogue/library_blocks.h"
#include "app/pages/catalogue/page_layouts.h"
#include "app/pages/product/product_header.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

// Refreshes every block in page order, then lays the page out again.
void refreshPage(BlockScreen& page) {
    // Blocks refresh before the layout, so that it can work from their new contents.
    for (const auto& block : page.pageBlocks())
        block->refresh();
    // A relayout callback takes the place of the page's own layout; resized() runs only when none
    // is set.
    if (page.relayout)
        page.relayout();
    else
        page.resized();
    page.repaint();
}

}  // namespace

PluginsPage::PluginsPage(Actions& a, const Session& s, const juce::String&, bool software)
    : BlockScreen(a, s), pageId(software ? "software" : "plugins") {
    view.software = software;
    // The equality splits the products by kind: desktop_app goes to the software page, any other
    // kind to the plugins page. The session's search text narrows the list here as well.
    for (const auto& product : session.products)
        if (session.shows(product) && (product.field("kind") == "desktop_app") == software &&
            product.matches(session.search))
            view.products.push_back(&product);
    view.changed = [this] { refreshBlocks(); };
    // Called last, once the view is filled. A virtual call made during this constructor reaches
    // PluginsPage's version, even while a SoftwarePage is being built.
    build(pageId);
}

void PluginsPage::refreshBlocks() { refreshPage(*this); }

std::unique_ptr<Block> PluginsPage::makeBlock(const layout::Block& block) {
    if (block.type == "hero") {
        const auto& entries = pageLayout(pageId);
        // Compared by address, so the entry must be the one in the layout's own list; an equal
        // copy would not count as first.
        const bool first = !entries.empty() && &entries.front() == &block;
        return std::make_unique<HeroBlock>(actions, session, view, block, first);
    }
    if (block.type == "title")
        return std::make_unique<TitleBlock>(actions, session,
                                            view.software ? Text::catalogueSoftwareTitle : Text::catalogueTitle);
    if (block.type == "filters")
        return std::make_unique<CatalogueFiltersBlock>(actions, session, view);
    if (block.type == "grid") {
        auto grid = std::make_unique<CatalogueGridBlock>(actions, session);
        grid->view = &view;
        // The view is assigned after construction, so the grid needs this refresh to take it in.
        grid->refresh();
        return grid;
    }
    return nullptr;
}

SoftwarePage::SoftwarePage(Actions& a, const Session& s, const juce::String& argument)
    : PluginsPage(a, s, argument, true) {}

ProductPage::ProductPage(Actions& a, const Session& s, const juce::String& productId)
    : BlockScreen(a, s), product(findProduct(s, productId)) {
    build("product");
}

std::unique_ptr<Block> ProductPage::makeBlock(const layout::Block& block) {
    if (block.type == "header") {
        // An unknown product id still gets a header, with no product and empty texts.
        if (product == nullptr)
            return std::make_unique<ProductHeaderBlock>(actions, session, nullptr, juce::String(), juce::String(),
                                                        juce::String());
        const auto& entries = pageLayout("product");
        juce::String story;
        // Story and notes make no blocks of their own here: when the layout lists them, their
        // texts go into the header.
        if (layoutContains(entries, "story")) {
            story = product->field("description");
            if (story.isEmpty())
                story = text(Text::productNoStory);
        }
        juce::String notesTitle, notes;
        if (layoutContains(entries, "notes")) {
            const juce::String betaNotes = betaReleaseNotes(*product);
            // A beta build shows the beta's notes or none at all; it does not fall back to the
            // notes of the regular release.
            if (product->onBetaBuild()) {
                if (betaNotes.isNotEmpty()) {
                    notesTitle = textWith(Text::productNotes, {{"version", betaVersion(*product)}});
                    notes = betaNotes;
                }
            } else if (product->field("releaseNotes").isNotEmpty()) {
                notesTitle = textWith(Text::productNotes, {{"version", product->field("latestVersion")}});
                notes = product->field("releaseNotes");
            }
        }
        return std::make_unique<ProductHeaderBlock>(actions, session, product, story, notesTitle, notes);
    }
    if (block.type == "related" && product != nullptr) {
        std::vector<const ProductState*> related;
        const juce::String creatorId = creatorField(*product, "creatorId");
        // Without this test an empty creator id would match the other shown products that have
        // none either. The block is still made, with an empty list.
        if (creatorId.isNotEmpty())
            for (const auto& other : session.products)
                if (session.shows(other) && other.key() != product->key() &&
                    creatorField(other, "creatorId") == creatorId)
                    related.push_back(&other);
        return std::make_unique<ProductCardsBlock>(actions, session, text(Text::productRelated), std::move(related), 52,
                                                   false);
    }
    return nullptr;
}

CreatorsPage::CreatorsPage(Actions& a, const Session& s, std::function<void(const juce::String&)> callback)
    : BlockScreen(a, s), search(s.search), onSearch(std::move(callback)) {
    build("creators");
}

std::unique_ptr<Block> CreatorsPage::makeBlock(const layout::Block& block) {
    // The title block gets the search text together with the callback; the grid gets the text
    // alone.
    if (block.type == "title")
        return std::make_unique<CreatorsTitleBlock>(actions, session, search, onSearch);
    if (block.type == "grid")
        return std::make_unique<CreatorsGridBlock>(actions, session, search);
    return nullptr;
}

CreatorPage::CreatorPage(Actions& a, const Session& s, const juce::String& creatorId) : BlockScreen(a, s) {
    for (const auto& product : session.products)
        if (session.shows(product) && creatorField(product, "creatorId") == creatorId) {
            // The first shown product of the creator also serves as the record that the header,
            // about and links blocks read from. When no product matches, creator stays null.
            if (creator == nullptr)
                creator = &product;
            products.push_back(&product);
        }
    build("creator");
}

std::unique_ptr<Block> CreatorPage::makeBlock(const layout::Block& block) {
    if (block.type == "header")
        return std::make_unique<CreatorHeaderBlock>(actions, session, creator);
    // Without a creator the page gets its header and nothing else.
    if (creator == nullptr)
        return nullptr;
    if (block.type == "about")
        return std::make_unique<CreatorAboutBlock>(actions, session, creatorField(*creator, "description"));
    if (block.type == "links")
        return std::make_unique<CreatorLinksBlock>(actions, session, *creator);
    // Passed without a move, so the page keeps its own list.
    if (block.type == "products")
        return std::make_unique<ProductCardsBlock>(actions, session, text(Text::creatorProducts), products, 24, true);
    return nullptr;
}

LibraryPage::LibraryPage(Actions& a, const Session& s) : BlockScreen(a, s) {
    // The public view starts with all products, whatever the filter choice says.
    view.filter = s.publicView ? libraryAll : libraryFilterChoice();
    view.changed = [this] { refreshPage(*this); };
    build("library");
}

std::unique_ptr<Block> LibraryPage::makeBlock(const layout::Block& block) {
    if (block.type == "title")
        return std::make_unique<TitleBlock>(actions, session, Text::libraryTitle);
    if (block.type == "filters")
        return std::make_unique<LibraryFiltersBlock>(actions, session, view);
    if (block.type == "table") {
        auto table = std::make_unique<LibraryTableBlock>(actions, session);
        table->view = &view;
        // As with the plugins grid, the view must be set before this refresh.
        table->refresh();
        return table;
    }
    return nullptr;
}

}  // namespace torva::nexory::ui
