// The shell's layout and drawing: the top bar with its navigation metrics,
// the admin bar, the bell panel's place, the page area and the overlays;
// the window buttons when the window has no system frame; and the session
// and notices the chrome shows.
#include "app/shell/shell.h"

#include <cmath>

#include "app/actions/page_metrics.h"
#include "app/look/drawing.h"
#include "app/look/paint_ahead.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/window_buttons.h"

namespace torva::nexory::ui {
namespace {

constexpr int topBar = 44;
constexpr int adminBar = 38;

// Without a current look and feel the slot is ignored and a plain font of the same size is used.
juce::Font slotFont(int slot, float size) {
    if (auto* look = console::LookAndFeel::current())
        return look->titleFont(size, slot);
    return juce::Font(size);
}

// The size asked for shrinks as the text zoom grows: at a zoom of 1.4 the 14 becomes 10.
juce::Font brandFont() {
    return proseFont(4, 14.0f / appearance::textZoom()).withExtraKerningFactor(-0.035f);
}

juce::Font descriptorFont() {
    return proseFont(3, 8.0f / appearance::textZoom()).withExtraKerningFactor(0.14f);
}

juce::Font adminFont() { return slotFont(1, 9.5f).withExtraKerningFactor(0.16f); }

juce::Font previewFont() { return slotFont(0, 10.0f); }

// The side margin is 2.05 percent of the width, held between 12 and 48: a width of 1200 gives 25,
// 500 gives 12 and 3000 gives 48.
int sideOf(int width) { return juce::jlimit(12, 48, juce::roundToInt(static_cast<double>(width) * 0.0205)); }

}  // namespace

// The bar has no flag of its own: one visible toggle is enough. The layout and the painting both
// ask here, so the reserved strip and its divider agree.
bool Shell::adminBarShown() const {
    const auto shown = [](const std::unique_ptr<Clickable>& c) { return c != nullptr && c->isVisible(); };
    return shown(publicViewButton) || shown(draftToggle) || shown(preparationToggle);
}

// Metrics have to be set through this method, because the link font depends on them: padding above
// 8 gets 16, anything else 14, before the text zoom. The widths measured afterwards use that font.
void Shell::applyNavMetrics(const NavMetrics& metrics) {
    navMetrics = metrics;
    navFontSize = (metrics.padding > 8 ? 16.0f : 14.0f) / appearance::textZoom();
}

// A label 50.3 wide with a padding of 12 takes 75, plus 2 between links. The loop that places the
// links repeats this sum, so the two must change together.
int Shell::navigationWidth(int padding) {
    const auto font = proseFont(3, navFontSize);
    int total = 0;
    for (const auto& link : navLinks)
        total += static_cast<int>(std::ceil(textWidth(font, labelOfLink(link)) + 2.0f * static_cast<float>(padding))) + 2;
    return total;
}

// The symbol's 26.2 and the gap of 7 make the 33.2 by which paint moves the words. The wider of
// name and descriptor counts. With words 80.4 wide the result is 113.6, rounded up to 114.
int Shell::brandWidth() {
    const auto& options = appearance::options();
    double width = options.brandShowSymbol && logo != nullptr ? 26.2 : 0.0;
    if (navMetrics.brandWords) {
        if (width > 0.0)
            width += 7.0;
        double words = textWidth(brandFont(), text(Text::brandName));
        if (options.brandShowDescriptor)
            words = std::max(words, static_cast<double>(textWidth(descriptorFont(), text(Text::brandDescriptor).toUpperCase())) + 4.0);
        width += words;
    }
    return static_cast<int>(std::ceil(width));
}

// Places everything in one pass, from the top bar to the overlays. Later parts read bounds set by
// earlier ones, such as the search field from the refresh button and the bell panel from its
// button, so the order matters.
void Shell::resized() {
    // A size the window on screen is given (resized by hand) finds its
    // backdrop made meanwhile. The sizes it passes through while hidden or
    // while its window is made again would only keep the background
    // painters from the size that follows: the window makes that one ahead.
    if (getLocalBounds() != paintedArea && isShowing())
        prepareBackdrop(getWidth(), getHeight(), paintScaleOf(*this));
    const int width = getWidth();
    const int height = getHeight();
    if (publicView != nullptr) {
        if (std::abs(publicView->zoom - zoom) >= 0.0005f) {
            publicView->zoom = zoom;
            // Called directly because setBounds triggers no layout when the size stays the same,
            // and a new zoom needs one.
            publicView->resized();
            publicView->repaint();
        }
        publicView->setBounds(getBounds());
    }
    if (question != nullptr)
        question->setBounds(getLocalBounds());

    topBarHeight = topBar;
    const auto& topbar = appearance::layout().topbar;
    // Notices bring the bell up even when the layout leaves it out.
    const bool bellShown = topbar.contains("bell") || !bell.shown().empty();
    const bool searchAllowed = topbar.contains("search");
    // Text left in the field keeps it open, except on the plugins and creators pages, where it
    // takes an explicit opening.
    const bool searchFieldOpen =
        searchAllowed && (searchOpen || (page != Page::plugins && page != Page::creators && search.getText().isNotEmpty()));

    int windowButtons = 0;
    // The buttons keep their size on screen, so their share of the zoomed layout shrinks: 138 at a
    // zoom of 1, and 3 times 37, or 111, at 1.25. A zoom of zero or less is caught before the
    // division.
    if (windowCallbacks.close)
        windowButtons = zoom <= 0.0f || std::abs(zoom - 1.0f) < 0.0005f ? 138 : 3 * juce::roundToInt(46.0f / zoom);
    const int side = sideOf(width);
    const int right = width - side - windowButtons;

    // During a migration that is put aside or not in mode 1, the top bar is cut down to a few
    // parts.
    const bool reduced = migrationShown && migrationView != nullptr && (migrationAside || migrationView->mode() != 1);
    const bool settingsShown = owner == nullptr && !session.publicView && !reduced;
    // The 1 is the refresh button, which keeps its place even when it is hidden.
    const int icons = 1 + (settingsShown ? 1 : 0) + (bellShown ? 1 : 0);

    // The first metrics in which the brand, the links and the buttons fit.
    static const NavMetrics presets[] = {
        {true, 20, 12, 6, 30, 30}, {false, 20, 12, 6, 30, 30}, {false, 16, 8, 4, 30, 30}, {false, 10, 5, 3, 28, 28}};
    const auto searchWidthOf = [&](const NavMetrics& m) {
        return searchFieldOpen ? 120 : !searchAllowed ? 0 : m.iconSize;
    };
    // Tests the metrics applied last, since the brand and link widths are measured with them.
    const auto fits = [&] {
        const auto& m = navMetrics;
        const int available = right - (m.iconGap + m.iconSize) * icons - m.accountSize - searchWidthOf(m) -
                              navigationWidth(m.padding) - 12;
        return brandWidth() + side + m.gap <= available;
    };
    // Starts from the roomiest set and steps down until one fits. The last preset is applied
    // without a test after it, so a very narrow window gets it whether or not everything fits.
    applyNavMetrics({true, 25, 17, 8, 28, 26});
    for (const auto& preset : presets) {
        if (fits())
            break;
        applyNavMetrics(preset);
    }
    const auto& m = navMetrics;
    const int linksWidth = navigationWidth(m.padding);
    const int searchWidth = searchWidthOf(m);
    const int latestStart = right - (m.iconGap + m.iconSize) * icons - searchWidth - linksWidth - m.accountSize - 12;
    const int brandEnd = brandWidth() + side + m.gap;
    // The links aim for 24.4 percent of the width, so 244 less the padding at 1000. They move left
    // if the buttons need the room, but not past the brand's end.
    const int linksStart =
        std::max(brandEnd, std::min(juce::roundToInt(static_cast<double>(width) * 0.244) - m.padding, latestStart));

    const int buttonTop = (topBar - m.iconSize) / 2;
    accountButton->setBounds(right - m.accountSize, (topBar - m.accountSize) / 2, m.accountSize, m.accountSize);
    accountButton->setButtonText(session.account);
    // From the account button the others are set leftwards, x being the left edge of the last one
    // placed.
    int x = accountButton->getX();
    settingsButton->setVisible(settingsShown);
    if (settingsShown) {
        x -= m.iconGap + m.iconSize;
        settingsButton->setBounds(x, buttonTop, m.iconSize, m.iconSize);
    }
    bellButton->setVisible(bellShown && !reduced);
    if (bellShown) {
        x -= m.iconGap + m.iconSize;
        bellButton->setBounds(x, buttonTop, m.iconSize, m.iconSize);
    }
    x -= m.iconGap + m.iconSize;
    refreshButton->setBounds(x, buttonTop, m.iconSize, m.iconSize);
    refreshButton->setVisible(!reduced);

    int linkX = linksStart;
    for (auto& link : navLinks) {
        const int w = static_cast<int>(
            std::ceil(textWidth(proseFont(3, navFontSize), labelOfLink(link)) + 2.0f * static_cast<float>(m.padding)));
        link.button->setBounds(linkX, 0, w, topBar);
        // The button draws no text of its own; the label is kept in its name, where labelOfLink
        // finds it.
        link.button->setButtonText({});
        link.button->setVisible(true);
        linkX += w + 2;
    }

    const int refreshGap = refreshButton->getX() - m.iconGap;
    search.setVisible(searchFieldOpen && !reduced);
    if (searchFieldOpen) {
        // The field takes the room between the links and the refresh button, within 75 and 300.
        // With the gap at 900 and the links ending at 700 it is 190 wide.
        const int w = juce::jlimit(75, 300, refreshGap - linkX - 10);
        const int h = std::min(topBar - 6, 36);
        search.setBounds(refreshGap - w, (topBar - h) / 2, w, h);
        const auto hint = appearance::colours().hint;
        const auto font = proseFont(0, 13.0f);
        const juce::String longText = text(Text::searchPlaceholder);
        const juce::String shortText = text(Text::searchShort);
        // The longest hint that fits with 51 to spare is used, and none if even the short one does
        // not.
        if (static_cast<float>(w) >= textWidth(font, longText) + 51.0f)
            search.setTextToShowWhenEmpty(longText, hint);
        else if (static_cast<float>(w) >= textWidth(font, shortText) + 51.0f)
            search.setTextToShowWhenEmpty(shortText, hint);
        else
            search.setTextToShowWhenEmpty({}, hint);
    }
    searchButton->setVisible(searchAllowed && !searchFieldOpen && !reduced);
    searchButton->setBounds(refreshGap - m.iconSize, buttonTop, m.iconSize, m.iconSize);

    // Comes after the normal placing because it takes back visibility set there. The help link
    // remains in four of the migration's states and reuses the width just computed.
    if (reduced) {
        const int state = session.migration.state;
        const bool helpStays = state == 2 || state == 4 || state == 7 || state == 8;
        for (auto& link : navLinks) {
            const bool keep = helpStays && link.entry.id == "help";
            link.button->setVisible(keep);
            if (keep)
                link.button->setBounds(brandEnd, (topBar - 34) / 2, link.button->getWidth(), 34);
        }
        bell.setVisible(false);
    }

    const bool migrationCovers = migrationView != nullptr && migrationView->isVisible() && migrationView->mode() != 1;
    // In mode 1 the migration view leaves the page visible.
    viewport.setVisible(!migrationCovers);

    const bool admin = adminBarShown();
    const int bottom = admin ? height - adminBar : height;
    // The admin bar fills from the right: each visible toggle takes its label's width plus 50,
    // then a gap of 18.
    int slotRight = width - side;
    for (auto* toggle : {publicViewButton.get(), draftToggle.get(), preparationToggle.get()}) {
        if (toggle == nullptr || !toggle->isVisible())
            continue;
        const int w = static_cast<int>(std::ceil(textWidth(slotFont(0, 11.0f), toggle->getProperties()["label"].toString()))) + 50;
        toggle->setBounds(slotRight - w, bottom, w, adminBar);
        toggle->setButtonText({});
        slotRight -= w + 18;
    }
    const int adminW = static_cast<int>(std::ceil(textWidth(adminFont(), text(Text::adminKicker).toUpperCase()))) + 2;
    // The label is dropped when it would cross the left margin, and the space then stays free for
    // the preview label.
    const bool adminFits = admin && slotRight - adminW >= side;
    adminLabel.setVisible(adminFits);
    if (adminFits) {
        adminLabel.setBounds(slotRight - adminW, bottom, adminW, adminBar);
        slotRight -= adminW + 18;
    }
    const int previewW = static_cast<int>(std::ceil(textWidth(previewFont(), text(Text::adminReadOnly)))) + 2;
    const bool previewFits = admin && session.publicView && side + previewW <= slotRight;
    previewLabel.setVisible(previewFits);
    if (previewFits)
        previewLabel.setBounds(side, bottom, previewW, adminBar);

    if (!bell.shown().empty() || bell.rowCount() > 0) {
        // Set back to full height first, since the heights measured below depend on it; otherwise
        // rows shrunk once would not grow again.
        bell.rowHeight = 68;
        const int rows = bell.rowCount();
        if (rows > 0) {
            const bool more = static_cast<int>(bell.shown().size()) > rows;
            // 124 with the update-all footer, 70 without.
            const int footer = bell.preferredHeight() - bell.rowsHeight() - (more ? 30 : 0);
            const int needed = (topBar + 8) + 8 + bell.rowsHeight() + (more ? 30 : 0) + footer - bottom;
            // The overflow is shared among the rows, rounded up: 50 too many over 4 rows takes 13
            // from each and leaves 55. Rows stop shrinking at 49, even if the panel is then still
            // too tall.
            if (needed > 0)
                bell.rowHeight = std::max(49, 68 - static_cast<int>(std::ceil(static_cast<double>(needed) / rows)));
        }
    }
    // The panel is 480 wide and ends with its button, at least 8 from either edge. The inner
    // maximum keeps the limits in order in a window narrower than 496. The bounds add 40 on both
    // sides around the panel.
    const int x0 = juce::jlimit(8, std::max(8, width - 488), bellButton->getRight() - 480);
    bell.setBounds(x0 - 40, topBar + 8 - 16, 560, bell.preferredHeight() + 88);

    int top = topBar;
    const bool linkShown = migrationShown && migrationAside && migrationLink != nullptr;
    if (migrationLink != nullptr) {
        migrationLink->setVisible(linkShown);
        if (linkShown) {
            const int w = static_cast<int>(std::ceil(textWidth(proseFont(2, 13.0f / 1.15f), text(Text::migrationBack)))) + 24;
            migrationLink->setBounds(side, topBar + 16, w, 20);
            // The way back to the migration needs a strip of its own, so the page starts 44 lower.
            top += 44;
        }
    }
    viewport.setBounds(0, top, width, std::max(0, bottom - top));
    layoutPage();
    // A window of another size draws the pages ahead again at its size.
    if (pagesAhead != nullptr && !reshowing)
        pagesAhead->shown(page, pagesPlace());

    // The links line up with the home page's title when the layout starts with home.
    if (!reduced && !navLinks.empty() && navLinks.front().entry.id == "home") {
        // The title's position is known on the home page alone, so it is remembered with the width
        // it was measured at. Other pages of the same width reuse it and the links do not jump
        // between pages; at another width they keep the general start.
        if (page == Page::home && screen != nullptr && screen->titleInkLeft() > 0) {
            inkMeasuredWidth = width;
            homeInkLeft = screen->titleInkLeft();
        }
        if (inkMeasuredWidth == width && homeInkLeft > 0) {
            const int limit = searchFieldOpen ? search.getX() - linksWidth - 10 : latestStart;
            const int start = std::max(brandEnd, std::min(homeInkLeft - m.padding, limit));
            // The row moves as one: a start of 232 and a title that asks for 250 shift every link
            // by 18.
            const int shift = start - linksStart;
            for (auto& link : navLinks)
                link.button->setTopLeftPosition(link.button->getX() + shift, link.button->getY());
        }
    }
    placeHelpNotice();
    // Over the page's top margin: the page never moves for it.
    if (readNotice != nullptr) {
        const bool problem = session.readProblem && !session.reading && session.readMessage.isNotEmpty();
        readNotice->place(problem ? session.readMessage : juce::String(), side, top + 1, width - 2 * side);
    }

    if (migrationView != nullptr) {
        // Mode 1 covers the top bar as well; the other modes start below it.
        if (migrationView->mode() == 1)
            migrationView->setBounds(0, 0, width, std::max(0, bottom));
        else
            migrationView->setBounds(0, topBar, width, std::max(0, bottom - topBar));
    }
    if (usageQuestion != nullptr)
        usageQuestion->setBounds(0, topBar, width, std::max(0, bottom - topBar));
    holdKeyboardInCard();
}

juce::String Shell::labelOfLink(const NavLink& link) const { return link.button != nullptr ? link.button->getName() : juce::String(); }

void Shell::paint(juce::Graphics& g) {
    // Remembered so that resized prepares a backdrop only for an area that was not painted yet.
    paintedArea = getLocalBounds();
    const auto& c = appearance::colours();
    const auto& options = appearance::options();
    paintWindowBackdrop(g, getLocalBounds().toFloat());
    const int width = getWidth();
    const int side = sideOf(width);
    g.setColour(c.divider);
    g.fillRect(0, topBar - 1, width, 1);
    const bool admin = adminBarShown();
    if (admin)
        g.fillRect(0, getHeight() - adminBar, width, 1);

    // In mode 2 the brand is left out, while the backdrop and dividers are still drawn.
    const bool finale = migrationView != nullptr && migrationView->isVisible() && migrationView->mode() == 2;
    if (!finale) {
        const float cy = 22.0f;
        float x = static_cast<float>(side);
        if (options.brandShowSymbol && logo != nullptr) {
            logo->drawWithin(g, {x, cy - 11.004f, 26.2f, 22.008f}, juce::RectanglePlacement::centred, 1.0f);
            x += 33.2f;
        }
        if (navMetrics.brandWords) {
            const auto font = brandFont();
            const juce::String name = text(Text::brandName);
            // With a descriptor beneath it the name moves up, from about 14.7 to 11.0 from the
            // top.
            const float k = options.brandShowDescriptor ? 0.42f : 0.28f;
            drawText(g, name, {x, cy - k * 26.2f, textWidth(font, name) + 2.0f, 14.148f}, font, c.text,
                     juce::Justification::centredLeft);
            if (options.brandShowDescriptor) {
                const auto small = descriptorFont();
                const juce::String descriptor = text(Text::brandDescriptor).toUpperCase();
                drawText(g, descriptor, {x + 0.5f, cy + 3.144f, textWidth(small, descriptor) + 4.0f, 8.384f}, small,
                         c.muted, juce::Justification::centredLeft);
            }
        }
    }
    if (previewLabel.isVisible())
        drawText(g, text(Text::adminReadOnly), previewLabel.getBounds().toFloat(), previewFont(), c.text2,
                 juce::Justification::centredLeft);
    if (adminLabel.isVisible())
        drawText(g, text(Text::adminKicker).toUpperCase(), adminLabel.getBounds().toFloat(), adminFont(), c.muted,
                 juce::Justification::centredLeft);
}

juce::Rectangle<int> Shell::windowButtonBounds(int index) const { return windowButtonArea(getWidth(), zoom, index); }

// Gives 0 for minimise, 1 for maximise, 2 for close and -1 for anywhere else, or when the window
// has no buttons of its own.
int Shell::chromeHitTest(juce::Point<int> point) const {
    if (!windowCallbacks.close)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (windowButtonBounds(i).contains(point))
            return i;
    return -1;
}

void Shell::paintOverChildren(juce::Graphics& g) {
    const auto& c = appearance::colours();
    if (windowCallbacks.close) {
        // A pressed button wins over the snap hover, which lights the maximise button, and that
        // wins over the mouse.
        const int hot = pressedWindowButton >= 0 ? pressedWindowButton : snapHover ? 1 : hoveredWindowButton;
        paintWindowButtons(g, getWidth(), zoom, hot, windowCallbacks.isMaximised && windowCallbacks.isMaximised());
    }
    // Drawn here because the search field is a child and would cover an icon painted beneath it.
    if (search.isVisible()) {
        const auto b = search.getBounds().toFloat();
        drawIcon(g, icons::search, {b.getX() + 13.0f, b.getCentreY() - 7.5f, 15.0f, 15.0f}, c.muted, false,
                 2.0f * 24.0f / 15.0f / 1.25f);
    }
}

void Shell::updateHover() {
    if (!windowCallbacks.close)
        return;
    // The area from the first to the last button takes in the middle one too, so a highlight that
    // moves is both erased and redrawn.
    repaint(windowButtonBounds(0).getUnion(windowButtonBounds(2)));
}

void Shell::mouseMove(const juce::MouseEvent& e) {
    const int hovered = chromeHitTest(e.getPosition());
    if (hovered != hoveredWindowButton) {
        hoveredWindowButton = hovered;
        updateHover();
    }
}

void Shell::mouseExit(const juce::MouseEvent&) {
    if (hoveredWindowButton != -1) {
        hoveredWindowButton = -1;
        updateHover();
    }
}

// A press on a window button is noted and acted on at release; elsewhere in the top bar the left
// button starts dragging the window.
void Shell::mouseDown(const juce::MouseEvent& e) {
    const int pressed = chromeHitTest(e.getPosition());
    if (pressed >= 0) {
        pressedWindowButton = pressed;
        updateHover();
    } else if (beginWindowDrag && e.mods.isLeftButtonDown() && e.y < topBarHeight) {
        beginWindowDrag();
    }
}

void Shell::mouseUp(const juce::MouseEvent& e) {
    const int pressed = pressedWindowButton;
    pressedWindowButton = -1;
    updateHover();
    // Releasing on another spot cancels the press, as with ordinary buttons.
    if (pressed < 0 || chromeHitTest(e.getPosition()) != pressed)
        return;
    const auto& call = pressed == 0 ? windowCallbacks.minimise : pressed == 1 ? windowCallbacks.maximise
                                                                               : windowCallbacks.close;
    // The last step, after the pressed state is cleared, because the callback may close the
    // window.
    if (call)
        call();
}

void Shell::setWindowCallback(WindowCallbacks callbacks) {
    if (&callbacks == &windowCallbacks)
        return;
    windowCallbacks.minimise = std::move(callbacks.minimise);
    windowCallbacks.maximise = std::move(callbacks.maximise);
    windowCallbacks.close = std::move(callbacks.close);
    windowCallbacks.isMaximised = std::move(callbacks.isMaximised);
    // Whether a close callback exists decides if room for the buttons is kept at the right, so the
    // bar is laid out again.
    resized();
    repaint();
}

void Shell::setZoom(float scale) {
    if (std::abs(scale - zoom) < 0.0005f)
        return;
    zoom = scale;
    resized();
    repaint();
}

void Shell::setSnapHover(bool hot) {
    if (snapHover == hot)
        return;
    snapHover = hot;
    updateHover();
}

std::unique_ptr<juce::AccessibilityHandler> Shell::createAccessibilityHandler() {
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}

void Shell::refreshNotices() {
    // Both values are read before the bell gets the new list. Going from 2 notices to 3 repaints
    // the button; going from none to 1 also lays out the bar, where the bell may have to appear.
    const bool wasEmpty = bell.shown().empty();
    const std::size_t wasCount = bell.shown().size();
    auto list = collectNotices(session);
    bell.set(list);
    if (noticesChanged)
        noticesChanged(list);
    if (bellButton != nullptr) {
        // The button shows only how many there are.
        if (bell.shown().size() != wasCount)
            bellButton->repaint();
        if (wasEmpty != bell.shown().empty() && getWidth() > 0 && getHeight() > 0)
            resized();
    }
}

}  // namespace torva::nexory::ui
