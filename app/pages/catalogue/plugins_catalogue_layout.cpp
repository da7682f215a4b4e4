// The plug-ins catalogue's layout: the top band, the sidebar's options and
// the rows or cards, all in multiples of the screen's scale.
#include <algorithm>
#include <cmath>

#include "app/look/text_drawing.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/catalogue/plugins_catalogue.h"

namespace torva::nexory::ui {
namespace {

// Turns the width of the page into bounds for its controls and into the numbers the painters read
// later, such as x0, y0, e1, e2, mx, inner and placed. The work runs from the top band to the
// sidebar, then to the columns and last to the products, because each step starts from edges that
// the earlier ones set. The buttons must exist by then, and the four button vectors run parallel
// to shown, with null for a part that a row lacks. The height returned covers the longer of
// sidebar and products.
int r(double value) { return static_cast<int>(std::lround(value)); }

int preferredWidth(const juce::Component& c) {
    const juce::var width = c.getProperties()["width"];
    return width.isVoid() ? 100 : static_cast<int>(width);
}

}  // namespace

int PluginsCatalogue::arrange(int width) {
    const int W = width;
    screenWidth = W;
    // A width of 1280 gives scale 1. The lower stop is reached near 1050 and the upper one at
    // 1440, so beyond these the page gains or loses room, not text size.
    s = std::clamp(static_cast<float>(W) / 1280.0f, 0.82f, 1.125f);
    margin = std::clamp(r(W * 0.0205), 12, 48);
    const int M = margin;
    const int T = std::min(r(42.0 * s), 36);

    const int G = r(38.0 * s);
    const int top = T + r(26.0 * s) - G / 2;
    gridButton->setBounds(W - M - G, top, G, G);
    listButton->setBounds(gridButton->getX() - G - 2, top, G, G);

    const int listX = listButton->getX();
    // A is the room left for the search field once the title has 216 scaled units. At width 1280
    // it is 1176 - 14 - 216 - 26 = 920, so the field gets its full 247. With A under 96 the field
    // stays at 96 and the title gives way.
    const int A = listX - r(14.0 * s) - r(216.0 * s) - M;
    const int searchWidth = A >= 96 ? std::min(r(247.0 * s), A) : 96;
    search.setBounds(listX - r(14.0 * s) - searchWidth, top, searchWidth, G);
    search.setZoom(s);
    titleArea = {M, T, search.getX() - r(14.0 * s) - M, r(52.0 * s)};

    sidebar = W >= 700;
    sidebarWidth = std::clamp(r(W * 0.16), 140, 252);
    const int N = sidebarWidth;
    sidebarTop = T + r(80.0 * s) + r(14.0 * s);
    headerArea = {M, sidebarTop, N, r(14.0 * s)};

    const int resetWidth = std::min(r(115.0 * s), N / 2);
    resetButton->setBounds(M + N - resetWidth, sidebarTop, resetWidth, std::max(r(26.0 * s), 24));
    // The button shows while a filter or a search text is set. The painter reads this visibility
    // to shorten the sidebar's title.
    resetButton->setVisible(sidebar && (state.status != 0 || state.onSale || !state.creators.empty() ||
                                        search.getText().trim().isNotEmpty()));

    int y = sidebarTop + r(52.0 * s);
    const int boxX = M - r(6.0 * s), boxWidth = N + r(6.0 * s), boxHeight = r(30.0 * s);
    // A heading of -1 means that its group has no visible option, and the painter then skips it.
    statusHeading = priceHeading = creatorHeading = -1;
    const auto place = [&](FilterRow& row, bool show, int& heading) {
        if (row.button == nullptr)
            return;
        if (!sidebar || !show) {
            row.button->setVisible(false);
            return;
        }
        // The first visible option of a group claims the heading's place and moves y down, so a
        // group without options takes no space for a heading.
        if (heading < 0) {
            heading = y;
            y += r(26.0 * s);
        }
        row.button->setBounds(boxX, y, boxWidth, boxHeight);
        row.button->setVisible(true);
        y += r(31.0 * s);
    };
    for (auto& row : statusRows)
        place(row, true, statusHeading);
    if (sidebar)
        y += r(16.0 * s);
    // A ticked option stays in view, even with nothing left, to be unticked.
    place(priceRow, priceRow.count >= 1 || state.onSale, priceHeading);
    if (priceHeading >= 0)
        y += r(16.0 * s);
    for (auto& [name, row] : creatorRows)
        place(row, row.count > 0 || state.creators.count(name) > 0, creatorHeading);
    if (creatorHeading >= 0)
        y += r(16.0 * s);

    x0 = sidebar ? M + std::min(r(W * 0.023), 40) + N : M;
    const int CW = W - M - x0;
    const int V = std::clamp(r(W * 0.0108), 8, 22);
    // The division rounds up (CW + V) / (V + 420), the fewest columns that keep a card within 420.
    // The inner choice sets a minimum of 1, 2 or 3. At width 1280, CW is 994 and V is 14: 1441 /
    // 434 gives 3 columns, each 322 wide.
    columns = state.list ? 1 : std::max(CW < 350 ? 1 : CW <= 464 ? 2 : 3, (CW + 2 * V + 419) / (V + 420));
    cell = r(static_cast<double>(CW - V * (columns - 1)) / columns);
    const int X = cell;
    y0 = T + r(80.0 * s) + (state.list ? r(48.0 * s) : 0);

    const int E = std::clamp(W - 1809, 0, 760);
    picture = std::min(r(X / 1.6), 252);
    const int P = picture;
    const int Lh = std::clamp(r(W * 0.0615), 68, 96);
    // A component without a parent is its own top level, so the window's height counts as unknown
    // and the width alone sizes the buttons.
    const juce::Component* window = getTopLevelComponent();
    const int Hw = window != nullptr && window != this ? window->getHeight() : 0;
    const double sized = (Hw > 0 ? std::min(Hw * 0.003, W * 0.0018) : W * 0.0018) + 9.25;
    buttonHeight = std::clamp(r(2.56 * std::min(E * 0.00333 + 12.5, sized)), 26, 34);
    const int B = buttonHeight;
    const bool narrow = X < r(242.0 * s);

    const int rowHeight = state.list ? Lh : P + B + r((narrow ? 111.0 : 86.0) * s);
    const int step = state.list ? Lh : rowHeight + r(28.0 * s);
    inner = state.list ? r(E * 0.072) : 0;
    const int t = inner;
    const int a = X - 2 * t;
    // e1, e2 and mx are offsets from a row's left edge: the creator column, the status column and
    // the right end of the action button. The list header and paintRow use the same three, which
    // keeps them in line.
    e1 = t + r(a * 0.315);
    e2 = t + r(E * 0.15 + a * 0.51);
    mx = X - t - r(5.0 * s) - 32;

    placed = 0;
    for (std::size_t j = 0; j < shown.size(); ++j) {
        const Row& row = *shown[j];
        // The row's match covers the search text, and one of several chosen creators is enough. A
        // row that fails keeps its index but takes no cell, since placed counts the accepted ones.
        const bool show = row.matches && (row.onSale || !state.onSale) &&
                          (state.creators.empty() || state.creators.count(row.creator) > 0);
        Clickable* parts[] = {rowButtons[j].get(), actionButtons[j].get(), moreButtons[j].get(), creatorLinks[j].get()};
        if (!show) {
            for (auto* part : parts)
                if (part != nullptr) {
                    part->setVisible(false);
                    part->setBounds({});
                }
            continue;
        }
        const int column = placed % columns;
        const int line = placed / columns;
        // Spreading the leftover width puts the last column flush with the right edge despite
        // rounding. With CW 994 and X 322 the columns start at 0, 336 and 672 from x0, and 672 +
        // 322 is 994.
        const int x = columns == 1 ? x0 : x0 + (CW - X) * column / (columns - 1);
        const int rowY = y0 + line * step;
        ++placed;
        rowButtons[j]->setBounds(x, rowY, X, rowHeight);
        rowButtons[j]->setVisible(true);
        if (auto* act = actionButtons[j].get()) {
            // The preferred width is meant for a height of 30: a button of 100 becomes 87 wide at
            // height 26.
            int w = r(B * preferredWidth(*act) / 30.0);
            if (state.list) {
                w = std::min(w, std::max(64, static_cast<int>(0.29 * a) - 32));
                act->setBounds(x + mx - w, rowY + (Lh - B) / 2, w, B);
            } else {
                // At the card's left, where a card without a button shows its
                // status: every card's footer starts at the same edge.
                w = std::min(w, narrow ? X : X * 49 / 100);
                act->setBounds(x, rowY + rowHeight - B, w, B);
            }
            act->setVisible(true);
        }
        if (auto* more = moreButtons[j].get()) {
            const int h = state.list ? (Lh - 30) / 2 : P + r(22.0 * s) + r(12.0 * s) - 15;
            more->setBounds(x + X - 32 - t, rowY + h, 32, 30);
            more->setVisible(true);
        }
        if (auto* link = creatorLinks[j].get()) {
            const int L = std::max(r(24.0 * s), 24);
            const juce::String name = row.creator;
            const juce::Font font = faceFont(regular, (state.list ? 14.0f : 13.0f) * s);
            int w = std::max(static_cast<int>(std::ceil(textWidth(font, name))) + 3, 24);
            if (state.list) {
                w = std::min(w, e2 - e1 - r(8.0 * s));
                link->setBounds(x + e1, rowY + (Lh - L) / 2, w, L);
            } else {
                // With a category on the same line the name stops at 61 percent, which leaves the
                // pill its room at the right.
                w = std::min(w, categoryText(*row.product).isNotEmpty() ? X * 61 / 100 : X - 32);
                link->setBounds(x, rowY + r(60.0 * s) + P - L / 2, w, L);
            }
            link->setVisible(true);
        }
    }
    // Rounds up to whole lines: 7 cards in 3 columns make 3. At least one line is counted below,
    // so the empty text has room.
    const int lines = (placed + columns - 1) / columns;
    int height = y0 + std::max(1, lines) * step + r(30.0 * s);
    if (sidebar)
        height = std::max(height, y + r(14.0 * s));
    return height;
}

}  // namespace torva::nexory::ui
