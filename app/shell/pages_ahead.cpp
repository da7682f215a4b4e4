/*
 * Draws the cover pages off-screen from a timer so that their picture copies exist before the
 * first visit. Showing a page starts the rest period, then each tick draws one due page until none
 * is left and the timer stops. A new picture can start it again, and the pointer nearing a button
 * draws at once, outside the timer. Everything known about past passes belongs to one place and is
 * dropped when size, scale or look changes. The loader is fetched anew for each use and may be
 * null, which makes the passes do nothing.
 */
#include "app/shell/pages_ahead.h"

#include <algorithm>
#include <cmath>

#include "app/look/blank_context.h"
#include "app/pages/pictures/catalogue_images.h"

namespace torva::nexory::ui {
namespace {

// The bar's pages that draw covers.
constexpr Page aheadPages[] = {Page::plugins, Page::library, Page::creators};

}  // namespace

PagesAhead::PagesAhead(Make makePage, std::function<CatalogueImages*()> loader)
    : make(std::move(makePage)), images(std::move(loader)) {}

PagesAhead::~PagesAhead() { stopTimer(); }

bool PagesAhead::drawsAhead(Page page) {
    return std::find(std::begin(aheadPages), std::end(aheadPages), page) != std::end(aheadPages);
}

void PagesAhead::shown(Page shownPage, const Place& at) {
    if (!(at == place)) {
        visited.clear();
        drawnAt.clear();
        passes.clear();
        whole.clear();
        drawnLetGo.clear();
    }
    place = at;
    visited.insert(static_cast<int>(shownPage));
    current = shownPage;
    // A page shown for real counts as drawn now, so the pointer coming back to its button later
    // draws nothing until the loader has let go of copies.
    if (CatalogueImages* loader = images ? images() : nullptr)
        drawnLetGo[static_cast<int>(shownPage)] = loader->copiesLetGo();
    // Forgetting the last page lets the first tick draw right away; otherwise a page drawn just
    // before the switch could wait a second rest.
    last.reset();
    startTimer(static_cast<int>(restFor.count()));
}

// A running timer asks for the due page by itself, and restarting it on each picture would keep
// pushing the next pass back.
void PagesAhead::pictureCame() {
    if (!isTimerRunning() && due()) startTimer(static_cast<int>(restFor.count()));
}

// Runs inside the caller's pointer event and ignores visits, whole pages and the pass limit, since
// copies may have been dropped after any of these. Its draw still adds to the page's pass count.
void PagesAhead::near(Page page) {
    CatalogueImages* loader = images ? images() : nullptr;
    if (loader == nullptr || !make || !drawsAhead(page) || current == page || place.width <= 0 ||
        place.visibleHeight <= 0)
        return;
    const auto drawn = drawnLetGo.find(static_cast<int>(page));
    if (drawn != drawnLetGo.end() && drawn->second == loader->copiesLetGo()) return;
    draw(page);
}

std::optional<Page> PagesAhead::due() const {
    CatalogueImages* loader = images ? images() : nullptr;
    if (loader == nullptr || !make || place.width <= 0 || place.visibleHeight <= 0) return std::nullopt;
    for (const Page candidate : aheadPages) {
        const int id = static_cast<int>(candidate);
        if (visited.count(id) > 0 || whole.count(id) > 0) continue;
        const auto drawn = drawnAt.find(id);
        const auto count = passes.find(id);
        // A first pass needs no new pictures. Later ones need arrivals since the last pass and
        // fewer than 4 passes, so a page that keeps missing pictures stops after its fourth.
        if (drawn == drawnAt.end() ||
            (drawn->second != loader->arrivals() && (count == passes.end() || count->second < passesAtMost)))
            return candidate;
    }
    return std::nullopt;
}

void PagesAhead::timerCallback() {
    const auto target = due();
    if (!target) {
        stopTimer();
        if (drewSinceCompact && compactHeap) compactHeap();
        drewSinceCompact = false;
        return;
    }
    // The same page again waits for the pictures its last pass asked for.
    if (last == target && getTimerInterval() != static_cast<int>(restFor.count())) {
        startTimer(static_cast<int>(restFor.count()));
        return;
    }
    draw(*target);
    last = target;
    startTimer(static_cast<int>(between.count()));
}

void PagesAhead::draw(Page target) {
    CatalogueImages& loader = *images();
    const int id = static_cast<int>(target);
    // The counts are read before building, so a picture that arrives or a copy let go during the
    // pass still counts as a change afterwards.
    drawnAt[id] = loader.arrivals();
    drawnLetGo[id] = loader.copiesLetGo();
    drewSinceCompact = true;
    ++passes[id];
    std::unique_ptr<Screen> screen;
    {
        // Built asking ahead too: what the page decodes ahead for its first
        // paint (its covers let go of their pixels) this pass does not paint.
        const CatalogueImages::CopiesAhead building(loader);
        screen = make(target);
    }
    if (screen == nullptr) return;
    // As the shell lays a page out in its viewport, seen from its top.
    screen->setSize(place.width, std::max(place.visibleHeight, screen->arrange(place.width)));
    // Device pixels are rounded up so that a fraction at the edge is still painted: 801 points at
    // scale 1.25 give 1002 pixels.
    const juce::Rectangle<int> visible(static_cast<int>(std::ceil(static_cast<float>(place.width) * place.scale)),
                                       static_cast<int>(std::ceil(static_cast<float>(place.visibleHeight) * place.scale)));
    const auto context = blankContext(visible, place.scale);
    juce::Graphics g(*context);
    const std::uint64_t reads = loader.missedAhead();
    const CatalogueImages::CopiesAhead ahead(loader);
    screen->paintEntireComponent(g, false);
    // An unchanged miss count over the paint means every picture asked for was held, so timer
    // passes skip the page until the place changes.
    if (loader.missedAhead() == reads) whole.insert(id);
}

}  // namespace torva::nexory::ui
