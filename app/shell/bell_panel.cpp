/*
 * Shows notices as a floating card with one button and one spoken label per row. A call to set
 * rebuilds everything: it takes the list, adds products held by an open DAW, creates the row
 * widgets, then sizes and lays out the panel. Row i of the buttons and labels belongs to notice i,
 * and layout and painting both rely on that pairing. Painting also reads the button positions that
 * resized has set, so layout must come first.
 */
#include "app/shell/bell_panel.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/look/colour_rules.h"
#include "app/look/controls.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/small_visuals.h"
#include "app/pages/cards/update_buttons.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {
namespace {

constexpr int maxRows = 5;
constexpr const char* crossIcon = "M6 6l12 12M18 6L6 18";
constexpr const char* bellIcon = "M6 9a6 6 0 1 1 12 0c0 6 2.5 7.5 2.5 7.5h-17S6 15 6 9M10 20a2 2 0 0 0 4 0";
constexpr const char* downloadIcon = "M12 3v12M7 10l5 5 5-5M4 20h16";
constexpr const char* replyIcon =
    "M5 4.5h14a1.5 1.5 0 0 1 1.5 1.5v9.5a1.5 1.5 0 0 1-1.5 1.5h-7.5L7 20.5V17H5a1.5 1.5 0 0 1-1.5-1.5V6A1.5 1.5 0 0 1 "
    "5 4.5z";

// Looks the title up at each request instead of keeping a string, so it follows the current text
// table.
class PanelHandler : public juce::AccessibilityHandler {
public:
    PanelHandler(juce::Component& panel, Text title)
        : juce::AccessibilityHandler(panel, juce::AccessibilityRole::group), titleText(title) {}
    juce::String getTitle() const override { return text(titleText); }

private:
    Text titleText;
};

// The row's visual is an icon on a soft tile rather than a picture.
bool iconRow(const Notice& n) {
    return n.kind == Notice::notifications || n.kind == Notice::appUpdate || n.kind == Notice::migrationWaiting ||
           n.kind == Notice::pluginsMoved || (n.kind == Notice::reply && n.picture.isEmpty());
}

// These kinds get the quieter button style wherever they stand in the list.
bool secondaryKind(int kind) {
    return kind == Notice::appUpdate || kind == Notice::migrationWaiting || kind == Notice::pluginsMoved ||
           kind == Notice::dawOpen;
}

}  // namespace

Panel::Panel(Text title, bool flagValue) : titleText(title), flag(flagValue) {
    setFocusContainerType(FocusContainerType::focusContainer);
}

// The card is inset by 40 at each side, 16 above and 72 below, which leaves room for the shadow. A
// panel 560 wide has a card 480 wide; the clamps keep a panel without a size from giving negative
// lengths.
juce::Rectangle<float> Panel::card() const {
    return {40.0f, 16.0f, static_cast<float>(std::max(0, getWidth() - 80)),
            static_cast<float>(std::max(0, getHeight() - 88))};
}

// Only the card takes the mouse; clicks in the margin around it fall through to what lies behind.
// The right and bottom edges are exclusive.
bool Panel::hitTest(int x, int y) {
    const auto c = card();
    return x >= c.getX() && x < c.getRight() && y >= c.getY() && y < c.getBottom();
}

void Panel::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto r = card();
    juce::Path path;
    roundedPath(path, r, appearance::metrics().cornerPanel);
    // The shadow goes first so that the card's fill covers its inner part.
    juce::DropShadow(c.shadow, 16, {0, 6}).drawForPath(g, path);
    g.setColour(c.field);
    g.fillPath(path);
    g.setColour(c.ring);
    g.strokePath(path, juce::PathStrokeType(1.0f));
    drawText(g, text(titleText), {r.getX() + 22.0f, r.getY() + 18.0f, 240.0f, 26.0f}, proseFont(2, 11.428572f), c.text,
             juce::Justification::centredLeft);
}

std::unique_ptr<juce::AccessibilityHandler> Panel::createAccessibilityHandler() {
    return std::make_unique<PanelHandler>(*this, titleText);
}

// Keeps references to the action table and the session, so both must outlive the panel. It starts
// hidden, and the row widgets come only with set.
BellPanel::BellPanel(Actions& actionTable, const Session& sessionShown)
    : Panel(Text::bellTitle, false), actions(actionTable), session(sessionShown) {
    emptyLabel = std::make_unique<Spoken>(juce::AccessibilityRole::staticText, [] { return text(Text::bellEmpty); });
    // The line is worked out when it is asked for, so the spoken count follows the current lists.
    moreLabel = std::make_unique<Spoken>(juce::AccessibilityRole::staticText, [this] { return moreLine(); });
    thirdLabel = std::make_unique<Spoken>(juce::AccessibilityRole::staticText, [] { return juce::String(); });

    closeButton = std::make_unique<Clickable>(
        text(Text::commonClose),
        [](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            if (hovered) {
                g.setColour(c.buttonHover);
                g.fillEllipse(b);
            }
            // 1.8 wide once drawIcon has scaled the 24-unit stroke to 14.
            drawIcon(g, crossIcon, b.withSizeKeepingCentre(14.0f, 14.0f), hovered ? c.text : c.muted, false,
                     1.8f * 24.0f / 14.0f / 1.25f);
        },
        [this] {
            setVisible(false);
            if (auto* parent = getParentComponent())
                parent->repaint();
        });
    closeButton->setCallbacks({}, [] { return text(Text::commonClose); });
    addAndMakeVisible(*closeButton);
    addChildComponent(*emptyLabel);
    addChildComponent(*moreLabel);
    addChildComponent(*thirdLabel);
    setVisible(false);
}

// Counts the notices without a row, held products included: seven notices with five rows give "+
// 2". Nothing beyond the rows gives an empty string.
juce::String BellPanel::moreLine() const {
    const int beyond = static_cast<int>(notices.size()) - static_cast<int>(rowButtons.size());
    if (beyond <= 0)
        return {};
    return "+ " + juce::String(beyond) + " " + text(Text::homeMoreNotices);
}

// Replaces the whole content. Pointers to earlier row widgets are invalid afterwards.
void BellPanel::set(std::vector<Notice> list) {
    rebuilding = true;
    notices = std::move(list);
    rowButtons.clear();
    rowLabels.clear();

    // Held products go to the end of the list, so they are the first to lose their row when there
    // are more than five notices. Unknown products and those outside the library are skipped.
    for (const auto& key : session.heldByDaw) {
        const auto* product = findProduct(session, key);
        if (product == nullptr || !product->inLibrary)
            continue;
        Notice n;
        n.kind = Notice::dawOpen;
        n.key = key;
        n.title = product->name;
        n.picture = product->field("coverPath");
        n.detail = text(Text::bellDawUpdate);
        n.action = text(Text::libraryView);
        notices.push_back(n);
    }

    // The first notice that is not about the application's own update: a
    // reply there makes every later button quieter.
    const Notice* lead = nullptr;
    for (const auto& n : notices)
        if (n.kind != Notice::appUpdate) {
            lead = &n;
            break;
        }

    // Several updates: one button for them all under the rows, and each
    // row's own small download button.
    if (updateAll != nullptr)
        removeChildComponent(updateAll.get());
    // Gets the full list, not only the rows shown, and may return null. Whether it exists decides
    // the style and width of the update rows' buttons and the panel's height, so it must be
    // settled before the rows are made.
    updateAll = updateAllButton(notices, actions);
    if (updateAll != nullptr)
        addAndMakeVisible(*updateAll);

    // Each notice passed gives exactly one button and one label, even without an action. Skipping
    // one would shift the indexes that tie widgets to notices.
    for (const auto& n : notices) {
        if (static_cast<int>(rowButtons.size()) >= maxRows)
            break;
        // The click handlers keep their own copy, because the next call to set replaces the vector
        // that n refers to.
        const Notice copy = n;
        std::unique_ptr<Clickable> button;
        if (n.kind == Notice::update && updateAll != nullptr) {
            button = std::make_unique<Clickable>(n.action + " " + n.title, paintIconButton,
                                                 [this, copy] { runAction(copy, actions, false); });
            // Unavailable while this product is queued or being checked, as read at this moment; a
            // later change shows only after another rebuild.
            button->setEnabled(!actions.queued(n.key) && !actions.isChecking(n.key));
        } else if (n.kind == Notice::update) {
            button = updateButton(n, actions, 13.0f, false);
        } else {
            // With a reply leading, only that reply keeps the primary style among the buttons made
            // here. The comparison is by address, so a second reply also becomes secondary.
            const bool secondary =
                secondaryKind(n.kind) || (lead != nullptr && lead->kind == Notice::reply && &n != lead);
            button = action(n.action, secondary ? Style::secondary : Style::primary,
                            [this, copy] { runAction(copy, actions, false); }, nullptr, 13.0f);
            if (n.kind == Notice::dawOpen || (n.kind == Notice::reply && n.picture.isNotEmpty())) {
                // Several rows can carry the same short caption, so the spoken title adds the
                // product or subject. The handler is dropped so that the new title is taken up.
                button->setTitle(n.action + " " + n.title);
                button->invalidateAccessibilityHandler();
            }
            button->setEnabled(n.action.isNotEmpty());
        }
        addChildComponent(*button);
        // A notice without an action keeps a hidden button. It still has bounds, from which the
        // label and the painted text take their right limit.
        button->setVisible(n.action.isNotEmpty());

        const juce::String detail = n.note.isEmpty() ? n.detail : n.detail + ". " + n.note;
        auto label = std::make_unique<Spoken>(
            juce::AccessibilityRole::staticText, [title = n.title, detail] {
                return detail.isEmpty() ? title : title + ". " + detail;
            });
        addAndMakeVisible(*label);
        rowButtons.push_back(std::move(button));
        rowLabels.push_back(std::move(label));
    }
    rebuilding = false;

    // A panel that has no size yet is left alone; otherwise 88 is added for the margins that card
    // takes off again.
    if (getWidth() > 0 && getHeight() > 0)
        setSize(560, preferredHeight() + 88);
    // Called directly as well, because setSize does not trigger a layout when the size stays the
    // same, though the rows are new.
    resized();
    repaint();
}

// The row must exist in both rowButtons and notices. Icon buttons are 34 square, and a button
// without a name takes no width.
int BellPanel::buttonWidth(std::size_t row) const {
    const auto& button = *rowButtons[row];
    if (notices[row].kind != Notice::update)
        return button.getName().isNotEmpty() ? chipWidth(button.getName(), false, 13.0f) : 0;
    if (updateAll != nullptr)
        return 34;
    // Wide enough for what the button says while its install runs.
    const juce::Font font = proseFont(2, 9.285714f);
    // Measures the progress texts at their widest, so the button needn't grow during an install. A
    // widest text of 90.4 gives 121 after padding and rounding up, then 137.
    const float widest = std::max({textWidth(font, button.getName()),
                                   textWidth(font, textWith(Text::installProgress, {{"percent", "100"}})),
                                   textWidth(font, textWith(Text::installUpdateProgress, {{"percent", "100"}})),
                                   textWidth(font, textWith(Text::updatesAllProgress, {{"done", "9"}, {"total", "9"}}))});
    return static_cast<int>(std::ceil(widest + 30.0f)) + 16;
}

// A note adds one line of 18, the height paint gives it.
int BellPanel::rowHeightOf(std::size_t row) const {
    return rowHeight + (row < notices.size() && notices[row].note.isNotEmpty() ? 18 : 0);
}

int BellPanel::rowsHeight() const {
    int total = 0;
    for (std::size_t i = 0; i < rowButtons.size(); ++i)
        total += rowHeightOf(i);
    return total;
}

// Gives the card's height without the margins. With the common update button, 124 is 60 above the
// rows, a gap of 16, the button's 38 and 10 below; without it, 54 goes and 70 remains. The offsets
// in resized and paint must change together with these numbers.
int BellPanel::preferredHeight() {
    if (rowButtons.empty())
        return 132;
    const bool more = rowButtons.size() < notices.size();
    return rowsHeight() + (more ? 30 : 0) + 124 - (updateAll == nullptr ? 54 : 0);
}

void BellPanel::resized() {
    const auto c = card();
    const int x0 = juce::roundToInt(c.getX()), y0 = juce::roundToInt(c.getY()), cw = juce::roundToInt(c.getWidth());
    closeButton->setBounds(x0 + cw - 51, y0 + 13, 34, 34);

    int y = y0 + 60;
    for (std::size_t i = 0; i < rowButtons.size(); ++i) {
        const int h = rowHeightOf(i);
        auto& button = *rowButtons[i];
        const int m = buttonWidth(i);
        // The button is placed before its label, whose width ends 12 short of the button's left
        // edge.
        button.setBounds(x0 + cw - m - 22, y + (h - 34) / 2, m, 34);
        rowLabels[i]->setBounds(x0 + 22, y, std::max(1, button.getX() - x0 - 34), h);
        y += h;
    }
    const bool more = rowButtons.size() < notices.size();
    if (updateAll != nullptr)
        updateAll->setBounds(x0 + 22, y0 + 60 + rowsHeight() + (more ? 30 : 0) + 16, cw - 44, 38);
    emptyLabel->setVisible(rowButtons.empty());
    emptyLabel->setBounds(x0 + 22, y0 + 60, cw - 44, 40);
    moreLabel->setVisible(more);
    // Matches the painted line: the rows begin 60 below the card's top, and the text sits 8 below
    // the last row.
    moreLabel->setBounds(x0 + 22, y0 + rowsHeight() + 68, cw - 44, 20);
}

void BellPanel::paint(juce::Graphics& g) {
    Panel::paint(g);
    const auto& col = appearance::colours();
    const auto c = card();
    const float x0 = c.getX(), y0 = c.getY(), cw = c.getWidth();
    if (rowButtons.empty()) {
        paintText(&g, text(Text::bellEmpty), {x0 + 22.0f, y0 + 60.0f, std::max(0.0f, cw - 44.0f), 200.0f}, 0,
                  14.0f, col.muted, 0.0f);
        return;
    }
    // An unset queue function counts as an empty queue. It is read once, so all rows show the same
    // state.
    const auto q = actions.queue ? actions.queue() : InstallQueue{};
    float y = y0 + 60.0f;
    for (std::size_t i = 0; i < rowButtons.size(); ++i) {
        const auto& n = notices[i];
        const float h = static_cast<float>(rowHeightOf(i));
        const float centre = y + (h - 28.0f) / 2.0f;
        // Uses the base row height rather than h, so title and detail keep their place and a note
        // extends the row downwards.
        const float k = y + (static_cast<float>(rowHeight) - 68.0f) / 2.0f;
        g.setColour(col.divider);
        g.fillRect(x0 + 8.0f, y, cw - 16.0f, 1.0f);

        const juce::Rectangle<float> visual{x0 + 22.0f, centre, 52.0f, 28.0f};
        if (iconRow(n)) {
            g.setColour(col.accentSoft);
            g.fillRoundedRectangle(visual, 4.0f);
            const char* icon = n.kind == Notice::appUpdate ? downloadIcon : n.kind == Notice::reply ? replyIcon : bellIcon;
            juce::Path path = juce::Drawable::parseSVGPath(icon);
            // Scales the 24-unit icon to 16 and centres it on the 52 by 28 tile: 18 in from the
            // left, which is x0 + 40, and 6 from the top.
            path.applyTransform(juce::AffineTransform::scale(2.0f / 3.0f).translated(x0 + 40.0f, centre + 6.0f));
            g.setColour(appearance::readableAccent());
            g.strokePath(path, juce::PathStrokeType(1.6666667f, juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));
        } else {
            paintSmallVisual(g, session.images.get(), n.picture, visual, 4.0f);
        }
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        // The half-unit offsets put the one-wide outline on whole pixels at normal scale.
        g.drawRoundedRectangle({x0 + 22.5f, centre + 0.5f, 51.0f, 27.0f}, 4.0f, 1.0f);

        const float tx = x0 + 86.0f;
        // The text stops 12 before the button, whose position comes from the last layout.
        const float tw = static_cast<float>(rowButtons[i]->getX()) - 12.0f - tx;
        drawText(g, n.title, {tx, k + 13.0f, tw, 22.0f}, proseFont(2, 10.714286f), col.text,
                 juce::Justification::centredLeft);
        // While an update waits its turn, the queue message stands in place of the detail; a note
        // is still drawn below.
        if (n.kind == Notice::update && q.waiting(n.key))
            drawText(g, text(Text::installQueued), {tx, k + 35.0f, tw, 20.0f}, proseFont(0, 9.285714f), col.text2,
                     juce::Justification::centredLeft);
        else
            drawText(g, n.detail, {tx, k + 35.0f, tw, 20.0f}, proseFont(0, 9.285714f), col.muted,
                     juce::Justification::centredLeft);
        if (n.note.isNotEmpty())
            drawText(g, n.note, {tx, k + 55.0f, tw, 18.0f}, proseFont(0, 8.571428f), col.muted,
                     juce::Justification::centredLeft);
        y += h;
    }
    // After the loop y is the bottom of the last row, so this line closes the list and the count
    // of further notices hangs from it.
    g.setColour(col.divider);
    g.fillRect(x0 + 8.0f, y, cw - 16.0f, 1.0f);
    const juce::String more = moreLine();
    if (more.isNotEmpty())
        drawText(g, more, {x0 + 22.0f, y + 8.0f, cw - 44.0f, 20.0f}, proseFont(0, 8.928572f), col.muted,
                 juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui
