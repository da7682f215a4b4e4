/*
 * Turns a page value into a newly built screen, owned by the caller, and hands it only what its
 * constructor takes: the argument, the search callback, or neither for the library.
 */
#include "app/pages/catalogue/catalogue_screens.h"

#include "app/pages/catalogue/block_pages.h"
#include "app/pages/catalogue/plugins_catalogue.h"

namespace torva::nexory::ui {

std::unique_ptr<Screen> catalogueScreen(Page page, const juce::String& argument, Actions& actions,
                                        const Session& session, std::function<void(const juce::String&)> search) {
    // One case runs per call, so the callback is moved at most once; the other screens leave it
    // unused.
    switch (page) {
        case Page::plugins: return std::make_unique<PluginsCatalogue>(actions, session, std::move(search));
        case Page::software: return std::make_unique<SoftwarePage>(actions, session, argument);
        case Page::product: return std::make_unique<ProductPage>(actions, session, argument);
        case Page::creators: return std::make_unique<CreatorsPage>(actions, session, std::move(search));
        case Page::creator: return std::make_unique<CreatorPage>(actions, session, argument);
        case Page::library: return std::make_unique<LibraryPage>(actions, session);
        default: return nullptr;
    }
}

}  // namespace torva::nexory::ui
