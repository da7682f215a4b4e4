/*
 * Shows a menu as a transparent layer over the whole window content, with a small panel near the
 * button that opened it. Both open functions pass a factory to showMenuAt(), which puts the menu
 * in the shared slot, places it and sets the focus. A press on the menu's button reaches arm(),
 * which first grows the panel into the question and later closes and confirms. Closing and
 * confirming are both posted to the message queue, in that order, so the menu is gone before the
 * confirmed action runs.
 */
#include "app/look/actions_menu.h"

#include <algorithm>
#include <cmath>

#include "app/look/announce.h"
#include "app/look/colour_rules.h"
#include "app/look/fonts.h"
#include "app/look/menu_look.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/ui_clock.h"

namespace torva::nexory::ui {
namespace {

constexpr double armDelayMs = 350.0;

class MenuHandler : public juce::AccessibilityHandler {
public:
    explicit MenuHandler(juce::Component& menu)
        : juce::AccessibilityHandler(menu, juce::AccessibilityRole::popupMenu) {}
};

// Searches depth first below root, not root itself, and returns the first showing match in child
// order, or null.
juce::Component* findShowingNamed(juce::Component& root, const juce::String& name) {
    for (auto* child : root.getChildren()) {
        if (child->getName() == name && child->isShowing())
            return child;
        if (auto* found = findShowingNamed(*child, name))
            return found;
    }
    return nullptr;
}

// For a resizable window the content component is used, so the menu lies inside the window's
// frame; otherwise the top component itself holds it.
juce::Component* containerOf(juce::Component& anchor) {
    auto* top = anchor.getTopLevelComponent();
    if (auto* window = dynamic_cast<juce::ResizableWindow*>(top); window != nullptr && window->getContentComponent())
        return window->getContentComponent();
    return top;
}

}  // namespace

ActionsMenu::ActionsMenu(const juce::String& product, std::function<void()> confirm, std::function<void()> closeMenu)
    : productName(product), onConfirm(std::move(confirm)), onClose(std::move(closeMenu)) {
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus(true);
    setTitle(textWith(Text::cardMore, {{"product", productName}}));
    // The drawing and press functions capture this, which holds because the menu owns the button.
    // They read armed at each call, so colours and label follow the state.
    button = std::make_unique<Clickable>(
        text(Text::installRemove),
        [this](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool) {
            const auto& colours = appearance::colours();
            if (armed) {
                const juce::Colour soft = kind == 0 ? colours.errorSoft : colours.accentSoft;
                drawMenuRow(g, b, highlighted ? soft.withMultipliedAlpha(1.8f) : soft);
            } else if (highlighted) {
                drawMenuRow(g, b, juce::Colours::white.withAlpha(0.06f));
            }
            const juce::Colour ink = armed ? (kind == 0 ? colours.errorText : appearance::readableAccent()) : colours.text;
            drawMenuLabel(g, label(), b, ink);
        },
        [this] { arm(); });
    button->setCallbacks([this] { return label(); },
                         [this] { return armed ? bodyLines().joinIntoString(" ") : juce::String(); });
    addAndMakeVisible(*button);
}

// The other constructor runs first with an empty product name, so title and button text are
// replaced here. A non-empty title is what makes heading() and bodyLines() use the given texts; an
// empty one would bring back the removal texts.
ActionsMenu::ActionsMenu(const juce::String& heading, const juce::StringArray& body, int menuKind,
                         std::function<void()> confirm, std::function<void()> closeMenu)
    : ActionsMenu(juce::String(), std::move(confirm), std::move(closeMenu)) {
    title = heading;
    lines = body;
    kind = menuKind;
    setTitle(title);
    armed = true;
    // The delay also counts from opening, so the second half of a double click on the opening
    // button does not confirm.
    armedAt = nowMs();
    button->setName(title);
    button->setButtonText(title);
}

ActionsMenu::~ActionsMenu() = default;

juce::String ActionsMenu::heading() const {
    return title.isNotEmpty() ? title : textWith(Text::installRemoveAsk, {{"product", productName}});
}

juce::StringArray ActionsMenu::bodyLines() const {
    if (title.isNotEmpty())
        return lines;
    return juce::StringArray(text(Text::installRemoveAsideWin));
}

juce::String ActionsMenu::label() const { return armed ? heading() : text(Text::installRemove); }

void ActionsMenu::arm() {
    if (!armed) {
        armed = true;
        armedAt = nowMs();
        // Arming adds the body lines to the panel's height, and a panel that opens upwards moves
        // its top, so the button must be laid out again.
        layoutButton();
        button->invalidateAccessibilityHandler();
        announce(label() + " " + bodyLines().joinIntoString(" "));
        return;
    }
    if (nowMs() - armedAt < armDelayMs)
        return;
    // Copied first because the close function comes from outside and may end this menu's life; no
    // member is used after close().
    const auto confirm = onConfirm;
    close();
    if (confirm)
        confirm();
}

// The menu does not delete itself; the owner's function empties the slot.
void ActionsMenu::close() {
    if (onClose)
        onClose();
}

// Stores the panel at its full, armed size; panelArea() derives the smaller closed one. The
// component's own bounds must be set before, since its width and height limit the position.
void ActionsMenu::placeNear(juce::Rectangle<int> anchor, bool preferAbove, bool alignLeft) {
    // Measured with the question and not the current label, so the width stays the same when the
    // menu is armed.
    float widest = textWidth(menuLabelFont(), heading());
    const auto body = bodyLines();
    for (const auto& line : body)
        widest = std::max(widest, textWidth(proseFont(1, 11.0f), line));
    const int e = static_cast<int>(std::ceil(widest));
    // Each body line takes 26 and the rest 48, so one line gives 74 armed and 48 closed.
    const int n = 26 * body.size() + 48;
    // Keeps 8 free at the right edge: the panel is e + 36 wide, and 36 + 8 = 44. The lower bound
    // of 8 keeps the clamp's range valid in a narrow window.
    const int xmax = std::max(getWidth() - e - 44, 8);
    if (!alignLeft) {
        // A row's menu opens beside its button, centred on it, so that it
        // covers no other row of the list; the question it grows into when
        // armed goes up or down where there is room.
        const int closed = armed ? n : n - 26 * body.size();
        const int top = anchor.getCentreY() - closed / 2;
        if (preferAbove)
            above = top + closed - n >= 8;
        else
            above = getHeight() - 8 < top + n;
        const int x = std::clamp(anchor.getX() - 4 - (e + 36), 8, xmax);
        // With one line and the anchor's centre at 200, top is 176. Opening upwards the panel
        // spans 150 to 224, so its closed part, the lowest 48, still starts at 176.
        panel = {x, above ? top + closed - n : top, e + 36, n};
        layoutButton();
        return;
    }
    const int yAbove = anchor.getY() - n - 4;
    if (preferAbove)
        above = yAbove >= 8;
    else
        above = getHeight() - 8 < anchor.getBottom() + n + 4;
    const int y = above ? yAbove : anchor.getBottom() + 4;
    // The body text is drawn 18 inside the panel, so it lines up with the anchor's left edge.
    const int wanted = anchor.getX() - 18;
    const int x = wanted < 8 ? 8 : std::min(wanted, xmax);
    panel = {x, y, e + 36, n};
    layoutButton();
}

// Upwards the bottom edge stays fixed while the height changes, downwards the top edge does.
juce::Rectangle<int> ActionsMenu::panelArea() const {
    const int h = armed ? panel.getHeight() : std::max(panel.getHeight() - 26 * bodyLines().size(), 0);
    const int y = above ? panel.getBottom() - h : panel.getY();
    return {panel.getX(), y, panel.getWidth(), h};
}

// Needed after each change of panel, above or armed, as the button does not follow them by itself.
void ActionsMenu::layoutButton() {
    const auto area = panelArea();
    button->setBounds(area.reduced(menuInset).withHeight(menuRowHeight));
    repaint();
}

void ActionsMenu::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto area = panelArea().toFloat();
    const auto outline = menuOutline(area);
    drawMenuShadow(g, outline);
    drawMenuPanel(g, outline);
    if (!armed)
        return;
    const auto body = bodyLines();
    for (int i = 0; i < body.size(); ++i)
        drawText(g, body[i], {area.getX() + 18.0f, area.getY() + 42.0f + 26.0f * static_cast<float>(i), area.getWidth() - 24.0f, 26.0f},
                 proseFont(1, 11.0f), c.muted, juce::Justification::centredLeft);
}

// The menu covers the whole container, so presses beside the panel arrive here and close it.
void ActionsMenu::mouseDown(const juce::MouseEvent& e) {
    if (!panelArea().contains(e.getPosition()))
        close();
}

void ActionsMenu::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) { close(); }

bool ActionsMenu::keyPressed(const juce::KeyPress& key) {
    // Escape with a modifier held is left to other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !key.getModifiers().isAnyModifierKeyDown()) {
        close();
        return true;
    }
    return false;
}

void ActionsMenu::parentSizeChanged() { close(); }

std::unique_ptr<juce::AccessibilityHandler> ActionsMenu::createAccessibilityHandler() {
    return std::make_unique<MenuHandler>(*this);
}

void showMenuAt(const std::shared_ptr<OpenMenu>& slot, juce::Component::SafePointer<Clickable> anchor,
                const juce::String& key, bool preferAbove, bool alignLeft, bool armNow, MenuFactory factory) {
    if (slot == nullptr || slot->menu != nullptr || anchor == nullptr || !factory)
        return;
    juce::Component* container = containerOf(*anchor);
    // Noted before the menu takes the focus, as it decides whether closing gives the focus back.
    const bool fromKeyboard = anchor->hasKeyboardFocus(false);
    const juce::String anchorName = anchor->getName();
    juce::Component::SafePointer<juce::Component> safeContainer(container);
    // The slot owns the menu and the menu owns the close function; a shared pointer here would
    // form a cycle and keep both alive.
    const std::weak_ptr<OpenMenu> weakSlot = slot;

    auto close = [weakSlot, anchor, anchorName, safeContainer, fromKeyboard] {
        // Posted because close is called from the menu's own handlers, and emptying the slot at
        // once would destroy the menu while its code still runs.
        juce::MessageManager::callAsync([weakSlot, anchor, anchorName, safeContainer, fromKeyboard] {
            const auto held = weakSlot.lock();
            if (held == nullptr)
                return;
            if (held->menu != nullptr) {
                held->menu.reset();
                held->key.clear();
            }
            if (fromKeyboard) {
                if (anchor != nullptr && anchor->isShowing())
                    anchor->grabKeyboardFocus();
                else if (safeContainer != nullptr)
                    if (auto* twin = findShowingNamed(*safeContainer, anchorName))
                        twin->grabKeyboardFocus();
            }
            if (safeContainer != nullptr)
                safeContainer->repaint();
        });
    };
    slot->menu = factory(close);
    if (slot->menu == nullptr)
        return;
    slot->key = key;
    ActionsMenu& menu = *slot->menu;
    container->addAndMakeVisible(menu);
    menu.setBounds(container->getLocalBounds());
    menu.placeNear(container->getLocalArea(anchor.getComponent(), anchor->getLocalBounds()), preferAbove, alignLeft);
    // Armed only after placing, since arming lays out the button from the stored panel.
    if (armNow)
        menu.arm();
    if (menu.isShowing()) {
        if (fromKeyboard)
            menu.mainButton().grabKeyboardFocus();
        else
            menu.grabKeyboardFocus();
    }
    anchor->repaint();
}

void openActionsMenu(const std::shared_ptr<OpenMenu>& slot, juce::Component::SafePointer<Clickable> anchor,
                     const juce::String& productName, const juce::String& productId, bool preferAbove,
                     bool leftAndArmed, std::function<void(const juce::String&)> uninstall) {
    showMenuAt(slot, anchor, productId, preferAbove, leftAndArmed, leftAndArmed,
               [productName, productId, uninstall](std::function<void()> close) {
                   auto confirm = [productId, uninstall] {
                       juce::MessageManager::callAsync([productId, uninstall] {
                           if (uninstall)
                               uninstall(productId);
                       });
                   };
                   return std::make_unique<ActionsMenu>(productName, confirm, std::move(close));
               });
}

void openQuestionMenu(const std::shared_ptr<OpenMenu>& slot, juce::Component::SafePointer<Clickable> anchor,
                      const juce::String& menuId, const juce::String& title, const juce::StringArray& lines,
                      bool question, std::function<void()> confirm) {
    // Passes false for armNow because the question constructor has already armed the menu.
    showMenuAt(slot, anchor, menuId, false, true, false,
               [title, lines, question, confirm](std::function<void()> close) {
                   auto posted = [confirm] {
                       juce::MessageManager::callAsync([confirm] {
                           if (confirm)
                               confirm();
                       });
                   };
                   return std::make_unique<ActionsMenu>(title, lines, question ? 1 : 0, posted, std::move(close));
               });
}

}  // namespace torva::nexory::ui
