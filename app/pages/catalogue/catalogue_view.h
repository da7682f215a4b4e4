#pragma once
// The view states that the blocks of one page share: the products of the
// software and plug-ins block pages with their "My products" switch, and
// the library page's filter. Each holds the page's refresh step, which
// refreshes every block, lays the page out again and repaints it.
#include <functional>
#include <vector>

#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

struct CatalogueView {
    bool software = false;  // desktop programs instead of plug-ins
    bool mine = false;      // only products of the account's library
    // Chosen when the page is built, in session order; the blocks never change it.
    std::vector<const ProductState*> products;
    std::function<void()> changed;
};

struct LibraryView {
    int filter = 0;  // a LibraryFilter
    std::function<void()> changed;
};

// The library's filters: what the chips of "My products" keep.
enum LibraryFilter { libraryAll = 0, libraryInstalled = 1, libraryToInstall = 2, libraryUpdates = 3 };

}  // namespace torva::nexory::ui
