// The plug-ins catalogue's rows, filters and search.
#include "app/pages/catalogue/plugins_catalogue.h"

#include <algorithm>

#include "app/actions/actions.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/cards/card_buttons.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/catalogue/catalogue_rules.h"
#include "app/pages/catalogue/creator_blocks.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/product/product_header.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

// The index is the status number kept in the state, tested by passes and used for statusRows, so
// the order must match all three. Beta comes last, so a loop to 5 instead of 6 drops exactly that
// one.
constexpr Text statusTexts[] = {Text::filterAll,       Text::filterOwned,  Text::filterInstalled,
                                Text::filterTodo,      Text::filterUpdate, Text::filterBeta};

// Clears the three filters and notes whose choices these now are; the grid or list choice isn't
// touched and so survives.
void resetFilters(CatalogueViewState& state, const juce::String& owner) {
    state.status = 0;
    state.onSale = false;
    state.creators.clear();
    state.owner = owner;
}

}  // namespace

// One state for the public view and one for the other, static so that the choices outlast the
// page, which rebuild shows anew after a filter press.
CatalogueViewState& catalogueViewState(bool publicView) {
    static CatalogueViewState held[2];
    return held[publicView ? 1 : 0];
}

void resetPublicPageState() {
    catalogueViewState(true) = {};
    ProductHeaderBlock::openDetails(true) = {};
    ProductHeaderBlock::formatChoices(true).clear();
    resetHomePublicView();
}

juce::String categoryText(const ProductState& product) { return product.field("category"); }

// Builds in a fixed order: rows from the session, then the status-filtered list, then the
// controls, and the counts last, because these need the filled rows, shown list and creator map.
PluginsCatalogue::PluginsCatalogue(Actions& a, const Session& snapshot,
                                   std::function<void(const juce::String&)> callback)
    : Screen(a, snapshot), state(catalogueViewState(snapshot.publicView)), onSearch(std::move(callback)),
      search(text(Text::searchPlugins)) {
    const std::int64_t now = juce::Time::currentTimeMillis();
    for (const auto& product : session.products) {
        if (!session.shows(product))
            continue;
        const bool software = product.field("kind") == "desktop_app";
        const bool beta = betaMatch(session, product);
        // A desktop app gets a row only with a beta match, and passes then lets it through under
        // the beta status alone.
        if (software && !beta)
            continue;
        Row row;
        row.product = &product;
        row.installation = product.installation();
        row.state = installState(session.installed, row.installation);
        row.creator = creatorField(product, "name");
        const int n = row.state.state;
        // Partly installed counts: its formats on disk are installed ones.
        row.installed = n == 2 || n == 3 || n == 4 || n == 5;
        // State 3 is also among the installed ones, so a product can count under both; running a
        // beta or formerRestored takes away only the update.
        row.update = n == 3 && !session.formerRestored(product) && !runsBeta(session, product);
        row.onSale = promotionState(session, product, now).active;
        row.software = software;
        row.beta = beta;
        rows.push_back(row);
    }
    // Another account must not inherit the previous one's filters. This has to come before the
    // status filters the list below.
    if (state.owner != session.account)
        resetFilters(state, session.account);
    betaOption = anyBetaProduct(session);
    // Without a beta product the sixth option isn't built, so a remembered 5 would filter by a
    // status that no option shows as selected.
    if (!betaOption && state.status == 5)
        state.status = 0;

    // Taken by reference because shown keeps the rows' addresses; rows must not grow from here on,
    // as that could move them.
    for (auto& row : rows) {
        if (row.software && state.status != 5)
            continue;
        anyOnSale = anyOnSale || row.onSale;
        // The lookup alone creates the creator's entry. It happens before the status test, so a
        // creator stays on offer even when the status hides all of its products.
        if (row.creator.isNotEmpty())
            creatorRows[row.creator];
        // Only the status narrows this list. Sale and search are tested against it in
        // countOptions, so typing needs no new list.
        if (passes(row, state.status))
            shown.push_back(&row);
    }
    std::sort(shown.begin(), shown.end(),
              [](const Row* x, const Row* y) { return x->product->name.compareIgnoreCase(y->product->name) < 0; });
    // The covers the first paint draws, decoded side by side meanwhile.
    if (session.images != nullptr)
        for (const Row* row : shown) session.images->prefetch(row->product->field("coverPath"));

    for (int i = 0; i < (betaOption ? 6 : 5); ++i)
        option(statusRows[static_cast<std::size_t>(i)], text(statusTexts[i]), [this, i] { return state.status == i; },
               [this, i] {
                   state.status = i;
                   rebuild();
               });
    if (anyOnSale)
        option(priceRow, text(Text::filterOnSale), [this] { return state.onSale; },
               [this] {
                   state.onSale = !state.onSale;
                   rebuild();
               });
    for (auto& [name, row] : creatorRows) {
        const juce::String creator = name;
        option(row, creator, [this, creator] { return state.creators.count(creator) > 0; },
               [this, creator] {
                   // Erase returns how many it removed: 1 means the creator was chosen and is now
                   // off, 0 means it wasn't and gets inserted, so one press toggles.
                   if (!state.creators.erase(creator))
                       state.creators.insert(creator);
                   rebuild();
               });
    }

    const juce::String resetLabel = text(Text::pluginsReset);
    resetButton = add(std::make_unique<Clickable>(
        resetLabel,
        [resetLabel](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool) {
            const auto& c = appearance::colours();
            drawText(g, resetLabel, b, faceFont(semiBold, 12.0f), highlighted ? c.text : c.muted,
                     juce::Justification::centredRight);
        },
        [this] {
            resetFilters(state, {});
            // Set silently, since the change handler would count and lay out a page about to be
            // replaced; onSearch is therefore told of the empty text by hand.
            search.setText({}, juce::dontSendNotification);
            if (onSearch)
                onSearch({});
            rebuild();
        }));
    resetButton->setVisible(state.status != 0 || state.onSale || !state.creators.empty());

    const bool showCreator = appearance::options().cardShowCreator;
    for (std::size_t j = 0; j < shown.size(); ++j) {
        const ProductState& product = *shown[j]->product;
        const juce::String key = product.key();
        auto rowButton = std::make_unique<Clickable>(
            product.name,
            [this, j](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool) {
                paintRow(g, b, j, highlighted);
            },
            [this, key] { actions.show(Page::product, key); });
        const ProductState* p = &product;
        rowButton->setCallbacks({}, [this, p] { return cardSpokenSummary(session, *p, false); });
        addAndMakeVisible(*rowButton);
        Clickable* rowRaw = rowButton.get();

        std::unique_ptr<Clickable> act;
        if (state.status == 5)
            act = betaCardButton(actions, session, product, 11.5f, 7.0f);
        if (act == nullptr)
            act = cardButton(actions, session, product, 11.5f, 7.0f, false);
        if (act != nullptr) {
            if (actions.isRemoving(key))
                act->setEnabled(false);
            act->onStateChange = [rowRaw] { rowRaw->repaint(); };
            addAndMakeVisible(*act);
        }
        Clickable* actRaw = act.get();
        // The raw pointers stay good after the moves into the vectors below, since only ownership
        // moves. The test holds while the pointer or keyboard focus is on the row or its action
        // button, which may be absent.
        auto more = ui::moreButton(actions, session, product, true, [rowRaw, actRaw] {
            return rowRaw->isMouseOver(true) || rowRaw->hasKeyboardFocus(false) ||
                   (actRaw != nullptr && (actRaw->isMouseOver(true) || actRaw->hasKeyboardFocus(false)));
        });
        if (more != nullptr) {
            more->onStateChange = [rowRaw] { rowRaw->repaint(); };
            addAndMakeVisible(*more);
        }

        std::unique_ptr<Clickable> creator;
        const juce::String creatorId = creatorField(product, "creatorId");
        const juce::String creatorName = creatorField(product, "name");
        if (showCreator && creatorId.isNotEmpty() && creatorName.isNotEmpty()) {
            creator = std::make_unique<Clickable>(
                text(Text::pluginsCreator) + " " + creatorName,
                [this, creatorName](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool) {
                    const auto& c = appearance::colours();
                    const juce::Font font = faceFont(regular, (state.list ? 14.0f : 13.0f) * s);
                    const juce::Colour ink = highlighted ? c.text : c.muted;
                    drawText(g, creatorName, b, font, ink, juce::Justification::centredLeft);
                    if (highlighted) {
                        g.setColour(ink);
                        g.fillRect(b.getX(), b.getCentreY() + font.getAscent() * 0.55f,
                                   std::min(textWidth(font, creatorName), b.getWidth()), 1.0f);
                    }
                },
                [this, creatorId] { actions.show(Page::creator, creatorId); });
            creator->onStateChange = [rowRaw] { rowRaw->repaint(); };
            addAndMakeVisible(*creator);
        }
        // Null entries are pushed too, so that index j means the same product in shown and in all
        // four vectors.
        rowButtons.push_back(std::move(rowButton));
        actionButtons.push_back(std::move(act));
        moreButtons.push_back(std::move(more));
        creatorLinks.push_back(std::move(creator));
    }

    gridButton = viewChoice(false);
    listButton = viewChoice(true);

    search.setText(session.search, juce::dontSendNotification);
    // Only typing lets go of a choice: one the user just made (a status
    // that leaves no product on sale) stays, and shows what it leaves.
    countOptions(session.search.trim());
    // Asks whether the creator has an entry at all, not whether its count is zero, so a choice
    // with nothing to show under the current filters is kept.
    std::erase_if(state.creators, [this](const juce::String& name) { return creatorRows.count(name) == 0; });
    search.onTextChange = [this] {
        const juce::String typed = search.getText();
        applySearch(typed.trim());
        if (onSearch)
            onSearch(typed);
        if (relayout)
            relayout();
        else
            resized();
        repaint();
    };
    addAndMakeVisible(search);
}

bool PluginsCatalogue::passes(const Row& row, int status) const {
    // Comes before the switch because the default would let desktop apps into the unfiltered list.
    if (row.software)
        return status == 5 && row.beta;
    switch (status) {
        case 1: return row.product->inLibrary;
        case 2: return row.installed;
        case 3: return !row.installed;
        case 4: return row.update;
        case 5: return row.beta;
        default: return true;
    }
}

void PluginsCatalogue::rebuild() { actions.show(Page::plugins, {}); }

// Counts first, since a count of zero is what lets go of a choice. The constructor calls
// countOptions directly instead, so building the page drops nothing for a zero count.
void PluginsCatalogue::applySearch(const juce::String& query) {
    countOptions(query);
    if (priceRow.count == 0)
        state.onSale = false;
    for (auto it = state.creators.begin(); it != state.creators.end();) {
        const auto found = creatorRows.find(*it);
        if (found == creatorRows.end() || found->second.count == 0)
            it = state.creators.erase(it);
        else
            ++it;
    }
}

// Each status is counted on its own, whatever status is chosen: a matching product in the library
// and installed, with no update or beta, adds one to 0, 1 and 2. The sale count follows the chosen
// status, and creator counts follow status and sale, but not which creators are chosen.
void PluginsCatalogue::countOptions(const juce::String& query) {
    for (auto& row : statusRows)
        row.count = 0;
    priceRow.count = 0;
    for (auto& [name, row] : creatorRows)
        row.count = 0;
    const int options = betaOption ? 6 : 5;
    for (auto& row : rows) {
        if (query.isNotEmpty() && !row.product->matches(query)) {
            // The mark must be set both ways, as the creator loop below reads it and an earlier
            // query may have left the other value.
            row.matches = false;
            continue;
        }
        row.matches = true;
        for (int i = 0; i < options; ++i)
            if (passes(row, i))
                ++statusRows[static_cast<std::size_t>(i)].count;
        if (row.onSale && passes(row, state.status))
            ++priceRow.count;
    }
    for (const Row* row : shown)
        if (row->matches && (!state.onSale || row->onSale))
            if (const auto found = creatorRows.find(row->creator); found != creatorRows.end())
                ++found->second.count;
}

// The painter and the count callback hold the address of the row, so it must outlive the button
// and stay in place; in return a recount shows without building new buttons. The same selected
// function drives the drawing and isChecked, so they agree.
Clickable* PluginsCatalogue::option(FilterRow& row, const juce::String& label, std::function<bool()> selected,
                                    std::function<void()> press) {
    FilterRow* target = &row;
    auto button = std::make_unique<Clickable>(
        label,
        [this, target, selected](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool) {
            paintOption(g, b, *target, selected(), highlighted);
        },
        std::move(press));
    button->isChecked = selected;
    button->setCallbacks({}, [target] { return productCountText(target->count); });
    row.button = add(std::move(button));
    return row.button;
}

Clickable* PluginsCatalogue::viewChoice(bool list) {
    const juce::String label = text(list ? Text::catalogueListView : Text::catalogueGridView);
    auto button = std::make_unique<Clickable>(
        label,
        [this, list](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool) {
            paintViewButton(g, b, list, highlighted);
        },
        [this, list] {
            // Unlike a filter, the view changes no list or count, so a new layout is enough;
            // choosing the current view does nothing.
            if (state.list == list)
                return;
            state.list = list;
            if (relayout)
                relayout();
            else
                resized();
            repaint();
        });
    button->setTooltip(label);
    button->isSelected = [this, list] { return state.list == list; };
    return add(std::move(button));
}

}  // namespace torva::nexory::ui
