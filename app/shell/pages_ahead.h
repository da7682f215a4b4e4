#pragma once
// The catalogue pages one click away in the bar, drawn ahead of their first
// visit at the window's size while the page shown rests: each is built
// off-screen and painted through a context that draws nothing (blank_context.h),
// while the picture loader makes the covers' copies that paint asks for on
// its workers (CatalogueImages::CopiesAhead). The page's first visit then
// finds them kept and copies nothing on the message thread. A page not
// visited yet is drawn again once pictures came, only when its last pass
// missed some (read from disk, or still to be downloaded): a page drawn
// whole is not drawn again at this place. The loader lets go of these
// pages' copies once they rest unused (CatalogueImages::pageShown): the
// pointer coming onto a page's button in the bar draws it again, while a
// click is still some hundred milliseconds away.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/page.h"
#include "app/look/screen.h"
#include "platform/processes/process_heap.h"

namespace torva::nexory::ui {

class CatalogueImages;

class PagesAhead : private juce::Timer {
public:
    // Where a page shows: its width, the viewport's height and the device
    // pixels a point; and what else changes its paint (theme, catalogue).
    struct Place {
        int width = 0;
        int visibleHeight = 0;
        float scale = 1.0f;
        juce::String look;
        bool operator==(const Place&) const = default;
    };
    using Make = std::function<std::unique_ptr<Screen>(Page)>;
    PagesAhead(Make make, std::function<CatalogueImages*()> images);
    ~PagesAhead() override;

    // How long the page shown rests before the others are drawn (and before
    // a page is drawn again), and the gap between two pages (one a time, so
    // a click waits at most one).
    std::chrono::milliseconds restFor{1000};
    std::chrono::milliseconds between{150};

    // A user's switch to `shown` at that place (a page shown for real needs
    // no pass): the pages drawn ahead wait for its rest.
    void shown(Page shown, const Place& place);
    // A picture came into the loader: a page whose pass missed pictures
    // after the passes had ended is drawn again, so its copies are made.
    void pictureCame();
    // The pointer came onto the page's button: a page not shown is drawn
    // now when the loader let go of copies since it was last drawn (or it
    // never was), so that its copies are made before the click.
    void near(Page page);
    // Whether the page is one drawn ahead.
    static bool drawsAhead(Page page);
    // What gives the heap's freed pages back once the passes end (each
    // builds and drops a whole page).
    std::function<void()> compactHeap = platform::compactProcessHeap;

private:
    void timerCallback() override;
    // The next page of the bar to draw at this place, if any.
    std::optional<Page> due() const;
    void draw(Page target);

    Make make;
    std::function<CatalogueImages*()> images;
    Place place;
    std::set<int> visited;
    // The loader's arrivals when each page was last drawn ahead, and how
    // many times it was at this place (so many at most).
    static constexpr int passesAtMost = 4;
    std::map<int, std::uint64_t> drawnAt;
    std::map<int, int> passes;
    // Pages whose last pass found every picture held.
    std::set<int> whole;
    std::optional<Page> last;
    std::optional<Page> current;
    // The loader's count of copies let go when each page was last drawn
    // (ahead or shown).
    std::map<int, std::uint64_t> drawnLetGo;
    bool drewSinceCompact = false;
};

}  // namespace torva::nexory::ui
